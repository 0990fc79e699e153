/*
 * Checks that ParamNamesOf finds the distinct ":name" markers of SQL text and skips quoted text,
 * quoted identifiers, comments, dollar-quoted strings, "::" casts and colons that start no name.
 * It also checks that RewriteParamMarkers turns the markers into each driver's placeholder style,
 * together with the order in which the collection's parameters are bound. A name found again in
 * another ASCII case counts once, under its first spelling, while "Äbc" and "äbc" stay two names.
 */
#include <gtest/gtest.h>

#include "ADError.h"
#include "ADParamMarkers.h"
#include "ADParams.h"

namespace {

struct MarkerCase {
  const char* sql;
  std::vector<const char*> names;  // distinct, in order of first appearance
  // Makes gtest show the SQL text as the label of each parameterized case.
  friend void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.sql; }
};

class ParamNames : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(ParamNames, FindsTheParameters) {
  const auto& c = GetParam();
  const auto names = ParamNamesOf(U(c.sql));
  ASSERT_EQ(names.size(), c.names.size()) << c.sql;
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(names[i], U(c.names[i])) << c.sql;
}

// A doubled quote and a backslash-escaped quote inside a literal do not end it, and an
// unterminated literal hides everything after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParamNames,
    ::testing::Values(
        MarkerCase{"SELECT * FROM t WHERE a=:a AND b=:B AND c=:A", {"a", "B"}},
        MarkerCase{"WHERE station=:station AND t>=:firstday AND t<:lastday ORDER BY t", {"station", "firstday", "lastday"}},
        MarkerCase{"SELECT ':no', \"x:no\", [y:no], `z:no` FROM t WHERE a=:yes", {"yes"}},
        MarkerCase{"SELECT 'it''s :no' || :p1", {"p1"}},
        MarkerCase{"SELECT E'a\\' :no' , :p", {"p"}},
        MarkerCase{"SELECT x::int, y::timestamp, :cast::text FROM t", {"cast"}},
        MarkerCase{"SELECT 1 -- :no\n + :p /* :no\n:no */ + :q", {"p", "q"}},
        MarkerCase{"SELECT $$ :no $$, $tag$ :no $tag$, :p", {"p"}},
        MarkerCase{"SELECT :p_1$#x, :Äbc, :äbc", {"p_1$#x", "Äbc", "äbc"}},
        MarkerCase{"SELECT '12:30', 1 :2, a := b", {}},
        MarkerCase{"SELECT 'unterminated :no", {}}));

TEST(ParamMarkers, RewriteForEachDriverStyle) {
  // With :B folded into :b, the collection built below holds b at index 0 and a at index 1.
  const std::u16string sql = u"SELECT :b, :a, :B FROM t WHERE x='::b'";
  TADParams params;
  for (auto& n : ParamNamesOf(sql)) params.Add(n);

  // Plain '?' needs one bind entry per marker, so :B binds index 0 again; the numbered styles need
  // one entry per distinct parameter, which gives {0, 1}.
  const auto q = RewriteParamMarkers(sql, params, TADMarkerStyle::Question);
  EXPECT_EQ(q.Text, u"SELECT ?, ?, ? FROM t WHERE x='::b'");
  EXPECT_EQ(q.BindOrder, (std::vector<int>{0, 1, 0}));

  const auto pg = RewriteParamMarkers(sql, params, TADMarkerStyle::DollarNumbered);
  EXPECT_EQ(pg.Text, u"SELECT $1, $2, $1 FROM t WHERE x='::b'");
  EXPECT_EQ(pg.BindOrder, (std::vector<int>{0, 1}));

  const auto lite = RewriteParamMarkers(sql, params, TADMarkerStyle::QuestionNumbered);
  EXPECT_EQ(lite.Text, u"SELECT ?1, ?2, ?1 FROM t WHERE x='::b'");
}

TEST(ParamMarkers, MarkerOutsideTheCollectionIsAClearError) {
  TADParams params;
  params.Add(u"a");
  try {
    RewriteParamMarkers(u"SELECT :a, :zz", params, TADMarkerStyle::Question);
    // Reached only if no exception was thrown; the message must name the unknown marker.
    FAIL();
  } catch (const EADException& e) {
    EXPECT_EQ(Utf16ToUtf8(e.Message()), "Parameter \"zz\" is not among the command's parameters");
  }
}

}  // namespace
