// The eighteen setters: which parameter they find, what it holds afterwards,
// and that the values reach SQLite.
#include "ADParamMarkers.h"
#include "ADParams.h"
#include "PhysCalls.h"
#include "SimpleSQL.h"
#include "SqlTestSupport.h"
#include "UserLocale.h"

namespace {

using sqltest::MessageOf;

// A statement whose command we can look into. The command is a real SQLite
// command on a memory database, so the parameters are the platform's own.
class BindingTest : public ::testing::Test {
 protected:
  // Each test gets its own connection, command and statement. The statement wraps the very command
  // whose parameters Param reads, so what a setter does is visible directly.
  void SetUp() override {
    connection = testsupport::Connect(u"DriverID=SQLite");
    command = testsupport::Command(connection, u"SELECT :a, :b, :c");
    statement = IPtr<ISQLPreparedStatement>(new TSQLPreparedStatement(command));
  }
  // Param counts from zero but the statement's setters count from one, so SetInt(2, …) lands in
  // Param(1).
  TADParam& Param(int i) { return command->GetParams()[i]; }

  IPtr<IADPhysConnection> connection;
  IPtr<IADPhysCommand> command;
  IPtr<ISQLPreparedStatement> statement;
};

// Each case pairs a positional setter on parameter 2 with the by-name setter on "b", and gives the
// type and value the parameter must hold after either one.
struct SetterCase {
  const char* name;
  std::function<void(ISQLPreparedStatement&)> byIndex;  // on parameter 2
  std::function<void(ISQLPreparedStatement&)> byName;   // on "b"
  TFieldType type;
  Variant value;
  friend void PrintTo(const SetterCase& c, std::ostream* os) { *os << c.name; }
};

class Setters : public BindingTest, public ::testing::WithParamInterface<SetterCase> {};

// Between the two calls parameter 1 is reset to ftUnknown and Null. Without the reset, a by-name
// setter that did nothing would pass on the values left by the positional one. The checks on
// parameters 0 and 2 show that only the addressed parameter changes.
TEST_P(Setters, PositionAndNameSetTheSameParameterAlike) {
  const auto& c = GetParam();
  c.byIndex(*statement);
  EXPECT_EQ(Param(1).DataType(), c.type) << c.name;
  EXPECT_EQ(Param(1).Value(), c.value) << c.name;
  EXPECT_TRUE(Param(0).Value().IsNull());
  EXPECT_TRUE(Param(2).Value().IsNull());
  Param(1).SetDataType(ftUnknown);
  Param(1).SetValue(Variant::Null());
  c.byName(*statement);
  EXPECT_EQ(Param(1).DataType(), c.type) << c.name;
  EXPECT_EQ(Param(1).Value(), c.value) << c.name;
}

// The same value goes to the Date, Time and Timestamp setters; each case expects it stored
// unchanged, and only the type differs.
const TDateTime kWhen = 41411.604166666664;

// Each setter decides the stored type. A 64-bit Value gives ftLargeint, and a String is held as an
// ANSI string. The Int case looks up "B", so lookup by name has to match "b". The binary case is
// built with an explicit length of 2, so its zero byte is kept.
INSTANTIATE_TEST_SUITE_P(
    All, Setters,
    ::testing::Values(
        SetterCase{"Value", [](auto& s) { s.SetValue(2, Variant::FromInt64(5)); },
                   [](auto& s) { s.SetValueByName(u"b", Variant::FromInt64(5)); }, ftLargeint, Variant::FromInt64(5)},
        SetterCase{"Int", [](auto& s) { s.SetInt(2, 5); }, [](auto& s) { s.SetIntByName(u"B", 5); }, ftInteger,
                   Variant::FromInteger(5)},
        SetterCase{"String", [](auto& s) { s.SetString(2, u"x"); }, [](auto& s) { s.SetStringByName(u"b", u"x"); },
                   ftString, Variant::FromAnsiString("x")},
        SetterCase{"Date", [](auto& s) { s.SetDate(2, kWhen); }, [](auto& s) { s.SetDateByName(u"b", kWhen); }, ftDate,
                   Variant::FromDate(kWhen)},
        SetterCase{"Time", [](auto& s) { s.SetTime(2, kWhen); }, [](auto& s) { s.SetTimeByName(u"b", kWhen); }, ftTime,
                   Variant::FromDate(kWhen)},
        SetterCase{"Timestamp", [](auto& s) { s.SetTimestamp(2, kWhen); },
                   [](auto& s) { s.SetTimestampByName(u"b", kWhen); }, ftDateTime, Variant::FromDate(kWhen)},
        SetterCase{"Float", [](auto& s) { s.SetFloat(2, 0.5); }, [](auto& s) { s.SetFloatByName(u"b", 0.5); }, ftFloat,
                   Variant::FromDouble(0.5)},
        SetterCase{"BinaryStream", [](auto& s) { s.SetBinaryStream(2, std::string("\0\xFF", 2)); },
                   [](auto& s) { s.SetBinaryStreamByName(u"b", std::string("\0\xFF", 2)); }, ftBlob,
                   Variant::FromAnsiString(std::string("\0\xFF", 2))},
        SetterCase{"Null", [](auto& s) { s.SetNull(2, ftDate); }, [](auto& s) { s.SetNullByName(u"b", ftDate); }, ftDate,
                   Variant::Null()}));

// Parameters 1 and 3 are set first, so a stray write from a rejected call would show. The
// positions checked are zero, a negative one, one past the last and INT32_MIN. Each must raise,
// and parameter 2 must still be Null afterwards.
TEST_F(BindingTest, PositionsOutsideTheParametersChangeNothing) {
  statement->SetInt(1, 10);
  statement->SetInt(3, 30);  // the last
  for (int32_t index : {0, -1, 4, INT32_MIN}) {
    EXPECT_EQ(MessageOf([&] { statement->SetInt(index, 99); }), u"Argument out of range") << index;
    EXPECT_THROW(statement->SetNull(index, ftInteger), EArgumentOutOfRangeException);
  }
  EXPECT_EQ(Param(0).Value(), Variant::FromInteger(10));
  EXPECT_TRUE(Param(1).Value().IsNull());
  EXPECT_EQ(Param(2).Value(), Variant::FromInteger(30));
}

// SetNull replaces the type with the one it is given, even ftUnknown. SetValue with a Null variant
// clears the value but keeps the ftInteger left by SetInt.
TEST_F(BindingTest, NullKeepsTheGivenTypeAndTheLastCallWins) {
  statement->SetInt(1, 4);
  statement->SetNull(1, ftDate);
  EXPECT_EQ(Param(0).DataType(), ftDate);
  EXPECT_TRUE(Param(0).Value().IsNull());
  statement->SetNull(1, ftUnknown);
  EXPECT_EQ(Param(0).DataType(), ftUnknown);
  statement->SetInt(1, 4);
  statement->SetValue(1, Variant::Null());
  EXPECT_EQ(Param(0).DataType(), ftInteger);
  EXPECT_TRUE(Param(0).Value().IsNull());
}

TEST(BindingOnSQLite, ValuesReachTheDatabase) {
  // SetString holds its text in the ANSI code page: Windows-1252 here.
  const testsupport::TUserLocale western(testsupport::kWesternLocale);
  auto c = CreateSQLConnection(u"DriverID=SQLite");
  // A repeated marker counts once. :i is 1, :f 2, :s 3, :b 4, :n 5, :ts 6 and :Station 7, so
  // typeof(:i) and typeof(:b) read parameters 1 and 4 again. The result still has nine columns.
  auto st = c->PrepareStatement(u"SELECT :i, typeof(:i), :f, :s, :b, typeof(:b), :n, :ts, :Station");
  auto none = c->PrepareStatement(u"SELECT 1");
  // A statement without markers has no position 1 to set.
  EXPECT_THROW(none->SetInt(1, 1), EArgumentOutOfRangeException);
  st->SetInt(1, 42);
  st->SetFloat(2, 2.5);
  // "S" finds :s; the text goes through the ANSI code page and must come back as the same
  // characters.
  st->SetStringByName(u"S", u"Grüße");
  st->SetBinaryStream(4, std::string("\0\x01", 2));
  st->SetNull(5, ftInteger);
  st->SetTimestamp(6, EncodeDate(2013, 9, 30));
  // "station" finds :Station, so SQL markers that differ only in the case of A to Z are matched by
  // name.
  st->SetIntByName(u"station", 1);
  auto rs = st->ExecuteQueryPrepared();
  ASSERT_TRUE(rs->Next());
  EXPECT_EQ(rs->GetInt(1), 42);
  EXPECT_EQ(rs->GetString(2), u"integer");
  EXPECT_EQ(rs->GetFloat(3), 2.5);
  EXPECT_EQ(rs->GetString(4), u"Grüße");
  EXPECT_EQ(rs->GetString(6), u"blob");
  EXPECT_TRUE(rs->IsNull(7));
  // SQLite returns the bound timestamp as text in this form.
  EXPECT_EQ(rs->GetString(8), u"2013-09-30 00:00:00");
  EXPECT_EQ(rs->GetInt(9), 1);

  // New values between runs are used by the next run.
  st->SetInt(1, 43);
  // Running the statement again does not prepare it again, and the new value of parameter 1
  // reaches the database.
  rs = st->ExecuteQueryPrepared();
  ASSERT_TRUE(rs->Next());
  EXPECT_EQ(rs->GetInt(1), 43);
}

}  // namespace
