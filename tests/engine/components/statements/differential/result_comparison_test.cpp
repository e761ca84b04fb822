// The differential test's own judges: a comparison that let different results pass, or
// a peer whose collation and LIKE were not ours, would make every agreement worthless.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/text/scoped_ansi_code_page.h"
#include "platform/text/code_page.h"
#include "statements/differential/result_comparison.h"
#include "statements/differential/sqlite_peer.h"

namespace lyravox::test {
namespace {

using TRows = std::vector<TResultRow>;

TEST(DifferentialJudges, ResultsAgreeOnlyWhenTheyShould) {
  const ScopedAnsiCodePage codePage(CodePageCentralEuropean);
  // Neither shape fixes an order and both compare text byte for byte, so these cases test rows as
  // multisets.
  const TResultShape multiset{{TValueKind::Integer, TValueKind::Text}, {}, true};
  // Order key 0 means the first column must match position by position before the multiset check.
  const TResultShape ordered{{TValueKind::Integer, TValueKind::Text}, {0}, true};
  // With ExactText false, texts the collation finds equal count as the same value.
  const TResultShape collated{{TValueKind::Integer, TValueKind::Text}, {}, false};
  // Here "2,5" reads as 2.5 once its comma becomes a point, and 2.5000000000001 lies within 1e-9 ×
  // 2.5 of it.
  const TResultShape number{{TValueKind::Number}, {}, true};
  struct Case {
    const char* what;
    // A reference to one of the shapes above, which outlive every case; ResultComparison keeps the
    // reference too.
    const TResultShape& shape;
    TRows ours;
    TRows peer;
    bool agree;
  };
  // The tie case passes because only key 0 is compared by position, and both rows hold 1 there.
  // The accent case fails because accents still break ties under the collation. "12" against
  // "12.0" parses to the same integer but fails the text check.
  const Case cases[] = {
      {"same rows, other order", multiset, {{"1", "a"}, {"2", "b"}}, {{"2", "b"}, {"1", "a"}}, true},
      {"other order where ORDER BY fixes it", ordered, {{"1", "a"}, {"2", "b"}}, {{"2", "b"}, {"1", "a"}}, false},
      {"ties of the sort key in any order", ordered, {{"1", "a"}, {"1", "b"}}, {{"1", "b"}, {"1", "a"}}, true},
      {"a row more", multiset, {{"1", "a"}, {"1", "a"}}, {{"1", "a"}}, false},
      {"a duplicate instead of another row", multiset, {{"1", "a"}, {"1", "a"}}, {{"1", "a"}, {"2", "a"}}, false},
      {"case differs, exact", multiset, {{"1", "alma"}}, {{"1", "Alma"}}, false},
      {"case differs, under the collation", collated, {{"1", "alma"}}, {{"1", "Alma"}}, true},
      {"accent differs, under the collation", collated, {{"1", "alma"}}, {{"1", "álma"}}, false},
      {"NULL against an empty text", multiset, {{"1", std::nullopt}}, {{"1", ""}}, false},
      {"an integer written as a float", multiset, {{"12", "a"}}, {{"12.0", "a"}}, false},
      {"a computed number within rounding", number, {{"2,5"}}, {{"2.5000000000001"}}, true},
      {"a computed number off", number, {{"2.5"}}, {{"2.6"}}, false},
      {"a value missing from a row", multiset, {{"1"}}, {{"1", "a"}}, false},
  };
  for (const Case& c : cases) {
    // Difference receives copies, so sorting them leaves the cases as written.
    EXPECT_EQ(ResultComparison(c.shape).Difference(c.ours, c.peer).empty(), c.agree) << c.what;
  }
}

TEST(DifferentialJudges, SqliteComparesAndMatchesAsWeDo) {
  const ScopedAnsiCodePage codePage(CodePageCentralEuropean);
  SqlitePeer peer;
  // Declaring v with DIRIRIR makes =, > and ORDER BY on v use our collation.
  peer.Exec("create table t (k integer, v text collate DIRIRIR)");
  peer.Exec("insert into t values (1, 'Alma'), (2, 'álma'), (3, NULL), (4, 'körte'), (5, 'alma')");
  struct Case {
    const char* where;
    std::vector<std::string> keys;
  };
  // Like answers 0 when either side is NULL, so NOT LIKE, and NOT of LIKE NULL, keep the row whose
  // v is NULL. Alma equals alma, so only álma and körte are greater.
  const Case cases[] = {
      {"v = 'ALMA'", {"1", "5"}},
      {"v like 'al%'", {"1", "5"}},
      {"v like '_lma'", {"1", "2", "5"}},
      {"v like '%Ö%'", {"4"}},
      {"v not like 'al%'", {"2", "3", "4"}},  // NULL LIKE x is false, so NOT gives true
      {"not (v like NULL)", {"1", "2", "3", "4", "5"}},
      {"v > 'alma'", {"2", "4"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> keys;
    for (const TResultRow& row : peer.Query(std::string("select k from t where ") + c.where + " order by k")) {
      keys.push_back(*row[0]);
    }
    EXPECT_EQ(keys, c.keys) << c.where;
  }
  std::vector<std::string> order;
  for (const TResultRow& row : peer.Query("select k from t where v is not null order by v, k")) order.push_back(*row[0]);
  // Alma and alma tie on v and k orders them; álma follows only because of its accent.
  EXPECT_EQ(order, (std::vector<std::string>{"1", "5", "2", "4"}));
}

}  // namespace
}  // namespace lyravox::test
