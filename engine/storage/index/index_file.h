#pragma once

// TTdbIndexFile: one index of a table as a file of its own. Page 0 holds a tag and the
// table level (from level 4 on), the tree's header, then the definition area: the
// stored sort definition and the index file's item counter. Behind it lies a B-tree, or
// at level 6 for keys of varying size a B+ tree.
//
// Every operation catches every failure, reports it through OnError (an engine error
// number and one text argument; the owner formats and records it) and answers the
// negated number: 4 (cannot create), 10 (cannot close), 28 (not readable as an index),
// 37 (missing), 90 (cannot write), 91 (cannot read). A file whose bytes are damaged is
// refused with 28 when opened and answers 90/91 afterwards; nothing read from it is
// trusted. An index that is not open (never opened, closed, or lost at Open) answers
// 90 to every call that would write and 91 to every call that would read.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/text/message_format.h"
#include "storage/cache/client_storage.h"
#include "storage/cache/storage_page_site.h"
#include "storage/index/index_definition.h"
#include "storage/index/index_file_names.h"
#include "storage/index/tree_base.h"

namespace lyravox {

inline constexpr uint32_t kTdbBTreeTag = 0x00E537AF;
inline constexpr uint32_t kTdbBPlusTreeTag = 0xA66678C9;

// Reports an engine error (number, arguments) and answers a result.
using TTdbErrorFunction = std::function<int16_t(int16_t code, std::span<const TdbFormatArg> args)>;

class TTdbIndexFile {
public:
  // Takes the storage (named after the file, not yet open) and the table level.
  TTdbIndexFile(uint16_t version, std::unique_ptr<TTdbClientStorage> storage);
  ~TTdbIndexFile();
  TTdbIndexFile(const TTdbIndexFile&) = delete;
  TTdbIndexFile& operator=(const TTdbIndexFile&) = delete;

  // The same definition, name, file name and flags over another storage, closed.
  static std::unique_ptr<TTdbIndexFile> CreateCopy(const TTdbIndexFile& indexFile,
                                                   std::unique_ptr<TTdbClientStorage> storage);

  // -61 (without OnError) for more than 10 levels below version 4, more than 256 above.
  int16_t SetIndexDefinition(TTdbIndexDefinition indexDef);
  // Creates the file with this page size (0: from the page-size rule for the table's
  // capacity, see CalcPageSizeForCapacity).
  int16_t NewStorage(int32_t pageSize);
  int16_t Open();
  int16_t Close();

  // Adds an item (4-byte record number and the key). The counter rises only when the
  // tree changed.
  int16_t Add_Index(std::span<const uint8_t> item);
  // Removes an item; the counter falls only when one was removed.
  int16_t Loesche_Index(std::span<const uint8_t> key);
  int16_t Clear_Index();
  // Navigation into `key` (room for IndSize() bytes): 0 found, 1 none, -1 not stored.
  int16_t Erster_Index(std::span<uint8_t> key);
  int16_t Letzter_Index(std::span<uint8_t> key);
  int16_t Naechster_Index(std::span<uint8_t> key);
  int16_t Vorheriger_Index(std::span<uint8_t> key);
  int16_t Suche_Index(std::span<uint8_t> key);
  // The same steps from a stored item given exactly (the bytes it holds) into another
  // buffer: a walk then goes on from where the last step ended instead of searching
  // from the root.
  int16_t Naechster_Index(std::span<const uint8_t> key, std::span<uint8_t> next);
  int16_t Vorheriger_Index(std::span<const uint8_t> key, std::span<uint8_t> previous);
  // Inserts what getItem hands out until it answers false (items in sorted order),
  // telling progress(done, count) at the start, after every 1000th item and at the end.
  int16_t BulkInsert(int64_t count,
                     const std::function<bool(std::vector<uint8_t>& item)>& getItem,
                     const std::function<void(int64_t done, int64_t count)>& progress = {});
  int16_t Flush();
  void Undo();
  void Update();
  void UpdateDir();
  int32_t CalcPageSizeForCapacity(int64_t capacity) const;
  int64_t CalcItemSequenceNo(std::span<const uint8_t> item);
  // Counts the tree's items and the neighbours out of order; -91 when unreadable.
  int16_t Check(int64_t& itemCount, int64_t& wrongSortCount);

  std::vector<uint8_t> CreateLongIndexInfo() const;
  // Work buffer 0 to 4 of IndSize() bytes, made on first use, freed at Close.
  std::span<uint8_t> GetWorkInfo(int index);

  void SetUnique(bool unique) { FIndexDef.Unique = unique; }
  void SetPrimary(bool primary);
  void SetKind(TTdbIndexKind kind) { FKind = kind; }
  void SetName(std::u16string name) { FName = std::move(name); }
  void SetFileName(std::u16string fileName) { FFileName = std::move(fileName); }
  void SetReadOnly(bool readOnly) { FReadOnly = readOnly; }
  void SetExclusive(bool exclusive) { FExclusive = exclusive; }
  void SetOnError(TTdbErrorFunction onError) { FOnError = std::move(onError); }
  void SetCompareFunction(TVglFun compare) { FCompareFunction = std::move(compare); }
  bool IsSameName(std::u16string_view name) const { return IsSameIndexName(FName, name); }

  TTdbIndexKind Kind() const { return FKind; }
  const std::u16string& Name() const { return FName; }
  const std::u16string& FileName() const { return FFileName; }
  const TTdbIndexDefinition& IndexDef() const { return FIndexDef; }
  bool MustBeUnique() const { return FIndexDef.Unique || FIsPrimary; }
  bool ReadOnly() const { return FReadOnly; }
  bool Exclusive() const { return FExclusive; }
  // The counter in page 0; 0 when closed.
  int32_t ItemCount();
  bool Calculated() const { return FIndexDef.Computed; }
  uint16_t Version() const { return FVersion; }
  bool Unique() const { return FIndexDef.Unique; }
  bool IsPrimaryKey() const { return FIsPrimary; }
  bool IsAutomatic() const {
    return FKind == TTdbIndexKind::tikAdl || FKind == TTdbIndexKind::tikConstraint;
  }
  uint16_t IndSize() const { return FIndexDef.Size; }
  const TVglFun& CompareFunction() const { return FCompareFunction; }
  bool IsOpen() const { return FIsOpen; }
  bool IsLost() const { return FIsLost; }
  TTdbTreeBase* BTree() const { return FTree.get(); }
  TTdbClientStorage& Storage() const { return *FStorage; }

private:
  int16_t Fail(int16_t code, std::u16string argument);
  // Where the definition area starts.
  uint32_t DefinitionOffset() const;
  void WriteDefinitionArea();
  // Reads the definition back; ETdbTreeDamaged when it does not fit page 0.
  TTdbIndexDefinition ReadDefinitionArea();
  void SetItemCount(int32_t count);
  std::unique_ptr<TTdbTreeBase> MakeTree(bool bplus, uint16_t version, uint16_t offset);
  // A search that copies into `key` through a buffer of the tree's largest item.
  int16_t Navigate(const std::function<int16_t(std::span<uint8_t>)>& search,
                   std::span<uint8_t> key);
  void ReleaseOpenState() noexcept;
  // The tree of an open index; ETdbTreeDamaged when the index is closed or was lost at
  // Open, which each operation reports with its own error number.
  TTdbTreeBase& OpenTree() const;

  TTdbIndexKind FKind = TTdbIndexKind::tikUnknown;
  uint16_t FVersion;
  TTdbIndexDefinition FIndexDef;
  std::array<std::vector<uint8_t>, 5> FWorkInfos;
  uint32_t FIsUniqueOffset = 0;
  uint32_t FItemCountOffset = 0;
  std::u16string FName;
  std::u16string FFileName;
  std::unique_ptr<TTdbClientStorage> FStorage;
  std::unique_ptr<TTdbStoragePageSite> FPageSite;
  bool FReadOnly = false;
  bool FExclusive = false;
  TTdbErrorFunction FOnError;
  TVglFun FCompareFunction;
  bool FIsPrimary = false;
  std::unique_ptr<TTdbTreeBase> FTree;
  bool FIsOpen = false;
  bool FIsLost = false;
};

}  // namespace lyravox
