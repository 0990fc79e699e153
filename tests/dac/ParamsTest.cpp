/*
 * Checks how a TADParam's setters change its declared field type and the Variant kind it holds,
 * how FieldTypeOfValue derives a field type from a value, and how 8-bit text depends on the user's
 * locale. It also checks how TADParams finds parameters by name and index, and how
 * ResolveBindValue turns a parameter into the kind and payload a driver binds. The assignment
 * cases are table-driven: each sets a starting type, applies one setter, then checks the type and
 * kind.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ADError.h"
#include "ADParams.h"
#include "UserLocale.h"

namespace {

// One assignment on a parameter of a given starting type, and what it holds
// afterwards.
struct AssignCase {
  const char* what;
  TFieldType before;
  // The setter under test, run after the starting type is set.
  std::function<void(TADParam&)> assign;
  TFieldType after;
  TVarType kind;
  friend void PrintTo(const AssignCase& c, std::ostream* os) { *os << c.what; }
};

class ParamAssignment : public ::testing::TestWithParam<AssignCase> {};

TEST_P(ParamAssignment, SetsTypeAndValueKind) {
  const auto& c = GetParam();
  TADParam p(u"p");
  p.SetDataType(c.before);
  c.assign(p);
  // FieldTypeName makes a wrong type readable in the failure message.
  EXPECT_EQ(p.DataType(), c.after) << c.what << ": " << FieldTypeName(p.DataType());
  EXPECT_EQ(p.Value().VarType(), c.kind) << c.what;
}

// Non-ASCII text, so 8-bit and UTF-16 storage differ.
const auto kText = [](TADParam& p) { p.SetAsString(u"Grüße"); };
// Two bytes including a zero byte, so the blob's length cannot come from a terminator.
const auto kBlob = [](TADParam& p) { p.SetAsBlob(std::string("\x00\xFF", 2)); };

// Typed setters force their own type, except that SetAsString keeps the string types and SetAsBlob
// keeps the memo types; wide types hold varUString and the others varString. SetValue on an
// untyped parameter takes the type from the value but leaves Null, Empty and Error untyped. On a
// typed parameter it keeps the type and converts text to that type's width, while an integer on
// ftString stays an integer.
INSTANTIATE_TEST_SUITE_P(
    Table, ParamAssignment,
    ::testing::Values(
        AssignCase{"AsInteger on ftLargeint", ftLargeint, [](TADParam& p) { p.SetAsInteger(5); }, ftInteger, varInteger},
        AssignCase{"AsInteger on ftString", ftString, [](TADParam& p) { p.SetAsInteger(5); }, ftInteger, varInteger},
        AssignCase{"AsString untyped", ftUnknown, kText, ftString, varString},
        AssignCase{"AsString on ftInteger", ftInteger, kText, ftString, varString},
        AssignCase{"AsString on ftFixedChar", ftFixedChar, kText, ftFixedChar, varString},
        AssignCase{"AsString on ftWideString", ftWideString, kText, ftWideString, varUString},
        AssignCase{"AsString on ftFixedWideChar", ftFixedWideChar, kText, ftFixedWideChar, varUString},
        AssignCase{"AsBlob untyped", ftUnknown, kBlob, ftBlob, varString},
        AssignCase{"AsBlob on ftMemo", ftMemo, kBlob, ftMemo, varString},
        AssignCase{"AsBlob on ftWideMemo", ftWideMemo, kBlob, ftWideMemo, varUString},
        AssignCase{"AsBlob on ftParadoxOle", ftParadoxOle, kBlob, ftBlob, varString},
        AssignCase{"AsBlob on ftInteger", ftInteger, kBlob, ftBlob, varString},
        AssignCase{"AsDate", ftInteger, [](TADParam& p) { p.SetAsDate(1.5); }, ftDate, varDate},
        AssignCase{"AsTime", ftUnknown, [](TADParam& p) { p.SetAsTime(1.5); }, ftTime, varDate},
        AssignCase{"AsDateTime", ftDate, [](TADParam& p) { p.SetAsDateTime(1.5); }, ftDateTime, varDate},
        AssignCase{"AsFloat", ftInteger, [](TADParam& p) { p.SetAsFloat(1.5); }, ftFloat, varDouble},
        AssignCase{"Value Date untyped", ftUnknown, [](TADParam& p) { p.SetValue(Variant::FromDate(1)); }, ftDateTime, varDate},
        AssignCase{"Value Null untyped", ftUnknown, [](TADParam& p) { p.SetValue(Variant::Null()); }, ftUnknown, varNull},
        AssignCase{"Value Empty untyped", ftUnknown, [](TADParam& p) { p.SetValue(Variant()); }, ftUnknown, varEmpty},
        AssignCase{"Value Null on ftInteger", ftInteger, [](TADParam& p) { p.SetValue(Variant::Null()); }, ftInteger, varNull},
        AssignCase{"Value Integer on ftString stays Integer", ftString, [](TADParam& p) { p.SetValue(Variant::FromInteger(3)); }, ftString, varInteger},
        AssignCase{"Value UString on ftString held as ANSI", ftString, [](TADParam& p) { p.SetValue(Variant::FromUString(u"x")); }, ftString, varString},
        AssignCase{"Value String on ftWideMemo held as UTF-16", ftWideMemo, [](TADParam& p) { p.SetValue(Variant::FromAnsiString("x")); }, ftWideMemo, varUString},
        AssignCase{"Value UString on ftOraClob", ftOraClob, [](TADParam& p) { p.SetValue(Variant::FromUString(u"x")); }, ftOraClob, varString},
        AssignCase{"Value Int64 untyped", ftUnknown, [](TADParam& p) { p.SetValue(Variant::FromInt64(1)); }, ftLargeint, varInt64},
        AssignCase{"Value bytes untyped", ftUnknown, [](TADParam& p) { p.SetValue(Variant::FromBytes({1})); }, ftBlob, varByteArray},
        AssignCase{"Value time stamp untyped", ftUnknown, [](TADParam& p) { p.SetValue(Variant::FromSQLTimeStamp({})); }, ftTimeStamp, varSQLTimeStamp},
        AssignCase{"Value error untyped", ftUnknown, [](TADParam& p) { p.SetValue(Variant::FromError(1)); }, ftUnknown, varError}));

// An OLE string maps to the 8-bit ftString, an unsigned 64-bit value to ftLargeint, and a BCD to
// ftFMTBcd.
TEST(Param, FieldTypeOfValueKinds) {
  EXPECT_EQ(FieldTypeOfValue(Variant::FromSmallint(1)), ftSmallint);
  EXPECT_EQ(FieldTypeOfValue(Variant::FromSingle(1)), ftSingle);
  EXPECT_EQ(FieldTypeOfValue(Variant::FromCurrencyScaled(1)), ftCurrency);
  EXPECT_EQ(FieldTypeOfValue(Variant::FromOleStr(u"")), ftString);
  EXPECT_EQ(FieldTypeOfValue(Variant::FromBoolean(true)), ftBoolean);
  EXPECT_EQ(FieldTypeOfValue(Variant::FromShortInt(1)), ftShortint);
  EXPECT_EQ(FieldTypeOfValue(Variant::FromByte(1)), ftByte);
  EXPECT_EQ(FieldTypeOfValue(Variant::FromWord(1)), ftWord);
  EXPECT_EQ(FieldTypeOfValue(Variant::FromLongWord(1)), ftLongWord);
  EXPECT_EQ(FieldTypeOfValue(Variant::FromUInt64(1)), ftLargeint);
  EXPECT_EQ(FieldTypeOfValue(Variant::FromBcd({"1"})), ftFMTBcd);
  EXPECT_EQ(FieldTypeOfValue(Variant::FromInterval({})), ftOraInterval);
}

// An ftOraClob whose column type is dtWideMemo holds a blob as UTF-16, unlike a plain ftOraClob,
// which holds text as varString.
TEST(Param, WideClobDependsOnItsColumnType) {
  TADParam p(u"p");
  p.SetDataType(ftOraClob);
  p.SetADDataType(dtWideMemo);
  p.SetAsBlob("abc");
  EXPECT_EQ(p.Value(), Variant::FromUString(u"abc"));
}

TEST(Param, TextHeldAsAnsiOrUtf16) {
  // 8-bit text in the code page of the user's locale: Windows-1252, or
  // Windows-1251, which has no ü (best fit u) and no ß.
  const struct {
    const char* Locale;
    std::string Held;
  } pages[] = {{testsupport::kWesternLocale, "Gr\xFC\xDF" "e"}, {testsupport::kCyrillicLocale, "Gru?e"}};
  for (const auto& page : pages) {
    // The locale holds only while this object lives, that is, for this iteration.
    const testsupport::TUserLocale locale(page.Locale);
    TADParam narrow(u"n");
    narrow.SetAsString(u"Grüße");
    EXPECT_EQ(narrow.Value().AsAnsiString(), page.Held) << page.Locale;
  }
  TADParam wide(u"w");
  wide.SetDataType(ftWideString);
  wide.SetAsString(u"Grüße");
  EXPECT_EQ(wide.Value().AsUString(), u"Grüße");
  TADParam blob(u"b");
  blob.SetAsBlob(std::string("\x00\xFF", 2));
  // Blob bytes are kept as they are, zero byte included, with no code page conversion.
  EXPECT_EQ(blob.Value().AsAnsiString(), std::string("\x00\xFF", 2));
}

// Changing the data type clears the value to Null, so a value has to be set after its type;
// setting the same type again keeps the value.
TEST(Param, DataTypeChangeResetsTheValue) {
  TADParam p(u"p");
  p.SetAsInteger(7);
  p.SetDataType(ftInteger);  // same type: nothing changes
  EXPECT_EQ(p.Value(), Variant::FromInteger(7));
  p.SetDataType(ftDate);
  EXPECT_EQ(p.DataType(), ftDate);
  EXPECT_TRUE(p.Value().IsNull());
}

// Neither setter cuts the value to its date or time part: 41411.5 is stored whole, and only the
// type says which part counts.
TEST(Param, DateAssignmentsKeepTheWholeValue) {
  TADParam p(u"p");
  p.SetAsDate(41411.5);
  EXPECT_EQ(p.Value().AsDouble(), 41411.5);
  p.SetAsTime(41411.5);
  EXPECT_EQ(p.Value().AsDouble(), 41411.5);
}

// Name lookup folds ASCII case only: "STATION" finds "station", but "äx" does not find "Äx". Items
// accepts indexes 0 to Count()-1, here 0 and 1.
TEST(Params, PositionsAndNames) {
  TADParams params;
  params.Add(u"station");
  params.Add(u"Äx");
  EXPECT_EQ(params.FindParam(u"STATION"), &params[0]);
  EXPECT_EQ(params.FindParam(u"Station"), &params[0]);
  EXPECT_EQ(params.FindParam(u"äx"), nullptr);
  EXPECT_EQ(params.FindParam(u"Äx"), &params[1]);
  EXPECT_THROW(params.Items(-1), EArgumentOutOfRangeException);
  EXPECT_THROW(params.Items(2), EArgumentOutOfRangeException);
}

// What a driver sends for a parameter.
TEST(BindValue, FollowsTypeThenKind) {
  // A fresh parameter with no type and no value binds as Null.
  TADParam p(u"p");
  EXPECT_EQ(ResolveBindValue(p).Kind, TADBindKind::Null);

  p.SetAsDateTime(41411.25);
  auto v = ResolveBindValue(p);
  EXPECT_EQ(v.Kind, TADBindKind::DateTime);
  // Date kinds carry the TDateTime as a double in Float.
  EXPECT_EQ(v.Float, 41411.25);

  p.SetAsDate(41411.25);
  EXPECT_EQ(ResolveBindValue(p).Kind, TADBindKind::Date);

  p.SetAsInteger(-3);
  v = ResolveBindValue(p);
  EXPECT_EQ(v.Kind, TADBindKind::Integer);
  EXPECT_EQ(v.Int, -3);

  p.SetAsString(u"abc");  // held as ANSI, sent as text
  v = ResolveBindValue(p);
  EXPECT_EQ(v.Kind, TADBindKind::Text);
  EXPECT_EQ(v.Text, u"abc");

  p.SetAsBlob(std::string("\x00\x01", 2));
  v = ResolveBindValue(p);
  EXPECT_EQ(v.Kind, TADBindKind::Bytes);
  EXPECT_EQ(v.Bytes, std::string("\x00\x01", 2));

  TADParam c(u"c");
  c.SetValue(Variant::FromCurrencyScaled(-125000));
  v = ResolveBindValue(c);
  EXPECT_EQ(v.Kind, TADBindKind::Decimal);
  // Currency is scaled by 10000, so -125000 is -12.5, sent as decimal text with no trailing zeros.
  EXPECT_EQ(v.Text, u"-12.5");

  TADParam b(u"b");
  b.SetValue(Variant::FromBoolean(true));
  // A boolean binds as the integer 1.
  EXPECT_EQ(ResolveBindValue(b).Int, 1);

  TADParam bad(u"bad");
  bad.SetValue(Variant::FromError(3));
  // A value of error kind has no bind form and throws.
  EXPECT_THROW(ResolveBindValue(bad), EADException);
}

}  // namespace
