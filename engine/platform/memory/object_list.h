#pragma once

// An indexed list that owns its objects and frees each of them exactly once: when it is
// deleted from the list, removed, replaced, or when the list is cleared or destroyed.
// Extract hands an object back to the caller instead of freeing it.
//
// Entries may be empty (a null object): tables of slots use that to mark a free entry
// that a later SetItems fills again. Indexes are 0-based; an index outside the list is
// refused with std::out_of_range.
//
// An object is always taken out of the list before it is destroyed, so a destructor
// that looks at (or even changes) the list finds it consistent.

#include <climits>
#include <cstddef>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace lyravox {

template <typename T>
class TdwObjectList {
  using TStorage = std::vector<std::unique_ptr<T>>;

public:
  // Iterates over the objects as plain (non-owning, possibly null) pointers.
  class TIterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T*;
    using difference_type = std::ptrdiff_t;
    using pointer = T* const*;
    using reference = T*;

    TIterator() = default;
    explicit TIterator(typename TStorage::const_iterator position) : FPosition(position) {}

    T* operator*() const { return FPosition->get(); }
    TIterator& operator++() {
      ++FPosition;
      return *this;
    }
    TIterator operator++(int) {
      TIterator previous = *this;
      ++FPosition;
      return previous;
    }
    friend bool operator==(const TIterator&, const TIterator&) = default;

  private:
    typename TStorage::const_iterator FPosition{};
  };

  TdwObjectList() = default;
  TdwObjectList(const TdwObjectList&) = delete;
  TdwObjectList& operator=(const TdwObjectList&) = delete;
  // A moved-from list is empty.
  TdwObjectList(TdwObjectList&& other) noexcept : FItems(std::move(other.FItems)) {
    other.FItems.clear();
  }
  TdwObjectList& operator=(TdwObjectList&& other) noexcept {
    if (this != &other) {
      TStorage freed = std::move(FItems);
      FItems = std::move(other.FItems);
      other.FItems.clear();
    }
    return *this;
  }
  ~TdwObjectList() { Clear(); }

  int Count() const noexcept { return static_cast<int>(FItems.size()); }

  // Appends and answers the new object's index.
  int Add(std::unique_ptr<T> object) {
    CheckRoom();
    FItems.push_back(std::move(object));
    return Count() - 1;
  }

  // Inserts before `index`; `index` == Count() appends.
  void Insert(int index, std::unique_ptr<T> object) {
    CheckRoom();
    if (index < 0 || index > Count()) {
      throw std::out_of_range(IndexMessage(index));
    }
    FItems.insert(FItems.begin() + index, std::move(object));
  }

  T* Items(int index) const { return FItems[CheckedIndex(index)].get(); }

  // Puts `object` into entry `index` and frees the object that was there.
  void SetItems(int index, std::unique_ptr<T> object) {
    std::unique_ptr<T> previous =
        std::exchange(FItems[CheckedIndex(index)], std::move(object));
  }

  // Frees the object at `index` and closes the gap.
  void Delete(int index) { std::unique_ptr<T> freed = ExtractAt(index); }

  // Takes the object at `index` out of the list without freeing it.
  std::unique_ptr<T> ExtractAt(int index) {
    const std::size_t position = CheckedIndex(index);
    std::unique_ptr<T> object = std::move(FItems[position]);
    FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(position));
    return object;
  }

  // Index of the first entry holding `object`, or -1.
  int IndexOf(const T* object) const noexcept {
    for (std::size_t i = 0; i < FItems.size(); ++i) {
      if (FItems[i].get() == object) {
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  // Frees `object` and answers the index it had, or -1 when it is not in the list.
  int Remove(const T* object) {
    const int index = IndexOf(object);
    if (index >= 0) {
      Delete(index);
    }
    return index;
  }

  // Takes `object` out of the list and gives its ownership back; null when it is not in
  // the list.
  std::unique_ptr<T> Extract(const T* object) {
    const int index = IndexOf(object);
    return index >= 0 ? ExtractAt(index) : nullptr;
  }

  // Frees every object, in list order.
  void Clear() noexcept {
    TStorage freed = std::move(FItems);
    FItems.clear();
    for (std::unique_ptr<T>& object : freed) {
      object.reset();
    }
  }

  TIterator begin() const noexcept { return TIterator(FItems.cbegin()); }
  TIterator end() const noexcept { return TIterator(FItems.cend()); }

private:
  static std::string IndexMessage(int index) {
    return "TdwObjectList index " + std::to_string(index) + " out of range";
  }

  std::size_t CheckedIndex(int index) const {
    if (index < 0 || index >= Count()) {
      throw std::out_of_range(IndexMessage(index) + " (count " + std::to_string(Count()) +
                              ")");
    }
    return static_cast<std::size_t>(index);
  }

  void CheckRoom() const {
    if (FItems.size() >= static_cast<std::size_t>(INT_MAX)) {
      throw std::length_error("TdwObjectList is full");
    }
  }

  TStorage FItems;
};

}  // namespace lyravox
