#pragma once

// Named definitions: sort orders, check constraints, candidate keys, foreign keys and
// user types all carry a name by which a table finds them. Names are matched the way
// identifiers are everywhere in the engine: ignoring case, accents and "ß" versus "ss".

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lyravox {

// Whether two identifiers name the same thing.
bool TdbSameName(std::u16string_view a, std::u16string_view b) noexcept;

class TTdbNamedDef {
public:
  explicit TTdbNamedDef(std::u16string name) : FName(std::move(name)) {}
  virtual ~TTdbNamedDef() = default;
  TTdbNamedDef& operator=(const TTdbNamedDef&) = delete;

  const std::u16string& Name() const noexcept { return FName; }

  // A deep copy: owned calculations and conditions are copied too.
  virtual std::unique_ptr<TTdbNamedDef> Clone() const = 0;

protected:
  TTdbNamedDef(const TTdbNamedDef&) = default;

  std::u16string FName;
};

// An owning list of named definitions in the order they were added.
class TTdbNamedDefs {
public:
  TTdbNamedDefs() = default;
  TTdbNamedDefs(TTdbNamedDefs&&) noexcept = default;
  TTdbNamedDefs& operator=(TTdbNamedDefs&&) noexcept = default;
  virtual ~TTdbNamedDefs() = default;

  int32_t Count() const noexcept { return static_cast<int32_t>(FItems.size()); }
  void Add(std::unique_ptr<TTdbNamedDef> def);
  // The index of the first definition of that name, or -1.
  int32_t FindByName(std::u16string_view name) const noexcept;
  // Whether a definition of that name was there.
  bool DeleteByName(std::u16string_view name);
  void Clear() noexcept { FItems.clear(); }
  // 0-based; std::out_of_range beyond the list.
  virtual TTdbNamedDef& GetNamedDef(int32_t index) const;

protected:
  // Deep copies of another list's definitions.
  void CopyFrom(const TTdbNamedDefs& other);

private:
  std::vector<std::unique_ptr<TTdbNamedDef>> FItems;
};

// A list of one kind of named definition.
template <typename T>
class TTdbNamedDefList : public TTdbNamedDefs {
public:
  TTdbNamedDefList() = default;
  TTdbNamedDefList(TTdbNamedDefList&&) noexcept = default;
  TTdbNamedDefList& operator=(TTdbNamedDefList&&) noexcept = default;

  void Add(std::unique_ptr<T> def) { TTdbNamedDefs::Add(std::move(def)); }
  T& Get(int32_t index) const { return static_cast<T&>(GetNamedDef(index)); }

  TTdbNamedDefList Clone() const {
    TTdbNamedDefList copy;
    copy.CopyFrom(*this);
    return copy;
  }
};

}  // namespace lyravox
