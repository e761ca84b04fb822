#pragma once

// TTdbAdlModel: the static links of a session and the tree they make with the link
// columns. A static link joins columns of two tables, written
// "LEFT[COLUMNS]=RIGHT[COLUMNS]"; from a primary relation the model finds, for every
// other relation it reaches, the relation it is reached through (its parent).
//
// Links added by AppendStaticLink are temporary: RemoveTemporaryStaticLinks takes them
// off again, back to the last mark.
//
// Plans over linked tables (InitFromAdlModel) read the model as a TTdbSqlLinkModel.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sql/plan/link_model.h"
#include "tables/definitions/sort_def.h"
#include "tables/expressions/rltn_idx.h"

namespace lyravox {

class TTdbCatalog;

struct TStaticLink {
  bool Untested = true;
  TTdbRltnIdx LeftRltnIdx = 0;
  TTdbRltnIdx RightRltnIdx = 0;
  std::unique_ptr<TTdbSortDef> LeftIndexDef;
  std::unique_ptr<TTdbSortDef> RightIndexDef;
};

// The four parts of a link text.
struct TTdbLinkParts {
  std::u16string LeftTable;
  std::u16string LeftColumns;
  std::u16string RightTable;
  std::u16string RightColumns;
};

class TTdbAdlModel final : public TTdbSqlLinkModel {
public:
  static constexpr int32_t kMaxStaticLinks = 254;

  explicit TTdbAdlModel(TTdbCatalog& catalog);
  ~TTdbAdlModel() override;
  TTdbAdlModel(const TTdbAdlModel&) = delete;
  TTdbAdlModel& operator=(const TTdbAdlModel&) = delete;

  // "LEFT[COLUMNS]=RIGHT[COLUMNS]".
  static std::u16string ComposeLink(std::u16string_view leftTable, std::u16string_view leftColumns,
                                    std::u16string_view rightTable, std::u16string_view rightColumns);
  // The parts of a link text; false when it is not of that form.
  static bool SplitLink(std::u16string_view text, TTdbLinkParts& parts);
  // A link of the catalog's open relations: their indexes and the definitions over the
  // columns. 0, or a negated error recorded: 25 for a text of another form, 65 for a
  // table not open, 146 for column lists that differ in length or a pair of columns
  // that cannot be compared, or what reading the columns answers.
  int16_t ParseLink(std::u16string_view text, TStaticLink& link) const;

  void SetPrimaryRltnIdx(TTdbRltnIdx rltnIdx);
  TTdbRltnIdx PrimaryRltnIdx() const noexcept override { return FPrimaryRltnIdx; }
  // The relations whose parents are shown too.
  void SetShowFiles(const TTdbRltnIdxSet& relations) { FShowFiles = relations; }
  const TTdbRltnIdxSet& ShowFiles() const noexcept override { return FShowFiles; }
  // Relations joined as outer relations: they are not reached through links.
  void SetOuterRelations(const TTdbRltnIdxSet& relations) { FOuterRelations = relations; }

  // Stores a link (error 99 when kMaxStaticLinks exist) and recomputes the model; 0 or
  // the negated error. The columns are checked at once, whatever test says.
  int16_t SetStaticLink(std::u16string_view text, bool test);
  // The same for a link that goes again at RemoveTemporaryStaticLinks.
  int16_t AppendStaticLink(std::u16string_view text);
  // The links stored so far stay at RemoveTemporaryStaticLinks.
  void MarkStaticLinks() noexcept { FMarker = static_cast<int32_t>(FStaticLinks.size()); }
  void RemoveTemporaryStaticLinks();
  // Removes the links that touch the relation.
  void DeleteStaticLinks(TTdbRltnIdx rltnIdx);
  void ClearStaticLinks();
  int32_t StaticLinkCount() const noexcept { return static_cast<int32_t>(FStaticLinks.size()); }
  // 0-based; null beyond the links.
  const TStaticLink* GetStaticLink(int32_t index) const;
  // The text of a stored link, in the tables' and columns' own names.
  std::u16string GetStaticLinkStr(int32_t index) const;

  // From the primary relation, the parent of every relation reached along link columns
  // and static links; the shown relations gain their parents until nothing changes.
  void Recalc();
  // 0 for the primary relation and for one not reached.
  TTdbRltnIdx GetParentRltnIdx(TTdbRltnIdx rltnIdx) const override;
  // The columns a relation is reached through from its parent: a static link's, or a
  // link column and the record id it names (of either side). Relation columns join no
  // columns of their own: false.
  bool GetLinkIndexDefs(TTdbRltnIdx rltnIdx, std::unique_ptr<TTdbSortDef>& ownIndexDef,
                        std::unique_ptr<TTdbSortDef>& parentIndexDef) const override;
  // The relations with their parents up to the primary relation.
  TTdbRltnIdxSet CompleteRelations(const TTdbRltnIdxSet& relations) const override;
  // The relations reached from the primary one, itself included.
  const TTdbRltnIdxSet& ActiveRelations() const noexcept { return FActiveRelations; }

private:
  TTdbCatalog& FCatalog;
  TTdbRltnIdx FPrimaryRltnIdx = 0;
  TTdbRltnIdxSet FShowFiles;
  TTdbRltnIdxSet FOuterRelations;
  std::vector<std::unique_ptr<TStaticLink>> FStaticLinks;
  int32_t FMarker = 0;
  std::array<TTdbRltnIdx, 256> FModel{};
  TTdbRltnIdxSet FActiveRelations;
};

}  // namespace lyravox
