// One behaviour suite for the three database kinds, on the data-access
// platform itself: SQLite, PostgreSQL ("PG", libpq) and "MSSQL" over ODBC.
// No SQL Server runs here: the "MSSQL" cases reach the test PostgreSQL
// server through the real ODBC path, with Debian's PostgreSQL ODBC driver
// installed under the name "SQL SERVER" in a test-only odbcinst.ini.
//
// The same playout content is loaded into each (as temporary tables of the
// test's own connection) and must read back as the same values everywhere.
// Cells are read with the run-time library's variant conversions, the ones
// the export's typed reads use.

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "ADError.h"
#include "CannotRun.h"
#include "ConnectionProbes.h"
#include "DateUtils.h"
#include "ExceptionMessage.h"
#include "PhysCalls.h"
#include "PlayoutDatabase.h"
#include "TestServer.h"
#include "VarConv.h"
#include "mssql/ADPhysMSSQL.h"
#include "pg/ADPhysPG.h"
#include "sqlite/ADPhysSQLite.h"

using namespace conformance;
using namespace testsupport;

namespace {

// The suite's own driver links, from its start to its end.
class DriverLinks : public testing::Environment {
 public:
  void SetUp() override {
    fSQLite = std::make_unique<TADPhysSQLiteDriverLink>();
    fPg = std::make_unique<TADPhysPgDriverLink>();
    fMSSQL = std::make_unique<TADPhysMSSQLDriverLink>();
  }
  void TearDown() override {
    fSQLite.reset();
    fPg.reset();
    fMSSQL.reset();
  }

 private:
  std::unique_ptr<TADPhysSQLiteDriverLink> fSQLite;
  std::unique_ptr<TADPhysPgDriverLink> fPg;
  std::unique_ptr<TADPhysMSSQLDriverLink> fMSSQL;
};
[[maybe_unused]] auto* const kDriverLinks = testing::AddGlobalTestEnvironment(new DriverLinks);

// Column reads of a fetched row, columns counted from 1 as in the select
// list. NULL reads as the empty value of the type, as in the export; any
// other value goes through the variant conversion.
Variant Value(const TADDatSRow& row, int column) { return row.GetData(column - 1); }
bool IsNull(const TADDatSRow& row, int column) { return Value(row, column).IsNull(); }
UnicodeString Text(const TADDatSRow& row, int column) {
  const Variant v = Value(row, column);
  return v.IsEmptyOrNull() ? UnicodeString() : VarToUnicodeString(v);
}
int32_t Int(const TADDatSRow& row, int column) {
  const Variant v = Value(row, column);
  return v.IsEmptyOrNull() ? 0 : VarToInteger(v);
}
double Float(const TADDatSRow& row, int column) {
  const Variant v = Value(row, column);
  return v.IsEmptyOrNull() ? 0.0 : VarToDouble(v);
}
RawByteString Bytes(const TADDatSRow& row, int column) {
  const Variant v = Value(row, column);
  return v.IsEmptyOrNull() ? RawByteString() : VarToRawByteString(v);
}

// A parameter by name (A-Z without case), as the export sets them.
TADParam& Param(const IPtr<IADPhysCommand>& command, const char16_t* name) {
  TADParam* param = command->GetParams().FindParam(name);
  if (!param) throw std::runtime_error("no parameter " + Utf16ToUtf8(name));
  return *param;
}

enum class Db { SQLite, PG, MSSQL };

std::string DbName(Db db) { return db == Db::SQLite ? "SQLite" : db == Db::PG ? "PG" : "MSSQL"; }
// How gtest (and so ctest's test names) shows the parameter.
[[maybe_unused]] void PrintTo(Db db, std::ostream* os) { *os << DbName(db); }

void InstallSqlServerOverPsqlodbc() { ASSERT_TRUE(testsupport::InstallSqlServerOverPsqlodbc()) << kNoPsqlodbc; }

// Connection string for the kind; extra keys are appended.
UnicodeString ConnectionString(Db db, const UnicodeString& extra = {}) {
  const UnicodeString s = db == Db::SQLite ? UnicodeString(u"DriverID=SQLite")
                          : db == Db::PG   ? PgConnectionString()
                                           : OdbcConnectionString();
  return extra.empty() ? s : s + u";" + extra;
}

// The playout tables from the shared schema file, made temporary so that
// each connection has its own, and nothing is left on the server.
void LoadPlayoutSchema(const IPtr<IADPhysConnection>& conn) {
  for (const PlayoutTable& table : PlayoutSchema(true)) Update(conn, table.Create);
}

const char16_t* const kContent[] = {
    u"INSERT INTO config (name, value) VALUES ('schemaversion', '20')",
    u"INSERT INTO items (idx, artist, title, duration) VALUES (1, 'Die Ärzte', 'Schrei nach Liebe', 245.5)",
    u"INSERT INTO items (idx, artist, title, duration) VALUES (2, 'Sigur Rós', 'Hoppípolla', 268)",
    u"INSERT INTO items (idx, artist, title, duration) VALUES (3, '坂本龍一', 'Merry Christmas Mr. Lawrence 🎹', 300.25)",
    u"INSERT INTO items (idx, artist, title, duration) VALUES (4, NULL, NULL, NULL)",
    u"INSERT INTO items (idx, artist, title, duration) VALUES (5, 'Nie gespielt', 'Stille', 1)",
    u"INSERT INTO item_attributes (item, name, value) VALUES (1, 'Komponist', 'Farin Urlaub')",
    u"INSERT INTO item_attributes (item, name, value) VALUES (1, 'Labelcode', 'LC 01234')",
    u"INSERT INTO item_attributes (item, name, value) VALUES (1, 'Label', 'Hot Action Records')",
    u"INSERT INTO item_attributes (item, name, value) VALUES (1, 'ISRC', 'DEA349300123')",
    u"INSERT INTO item_attributes (item, name, value) VALUES (2, 'Komponist', 'Jónsi Birgisson')",
    u"INSERT INTO item_attributes (item, name, value) VALUES (3, 'Komponist', '𝄞 Ryūichi Sakamoto')",
    u"INSERT INTO item_attributes (item, name, value) VALUES (3, 'Labelcode', 'LC 99999')",
    u"INSERT INTO item_attributes (item, name, value) VALUES (3, 'Label', 'Ça Va — Ærø Records')",
    u"INSERT INTO playlistlog (id, station, starttime, item, duration) VALUES (1, 1, '2013-05-16 23:59:59', 1, 240)",
    u"INSERT INTO playlistlog (id, station, starttime, item, duration) VALUES (2, 1, '2013-05-17 00:00:00', 2, 268)",
    u"INSERT INTO playlistlog (id, station, starttime, item, duration) VALUES (3, 1, '2013-05-17 14:30:00.5', 3, 300.25)",
    u"INSERT INTO playlistlog (id, station, starttime, item, duration) VALUES (4, 1, '2013-05-17 23:59:59.999', 4, NULL)",
    u"INSERT INTO playlistlog (id, station, starttime, item, duration) VALUES (5, 1, '2013-05-18 00:00:00', 1, 100.5)",
    u"INSERT INTO playlistlog (id, station, starttime, item, duration) VALUES (6, 2, '2013-05-17 12:00:00', 1, 60)",
    u"INSERT INTO playlistlog (id, station, starttime, item, duration) VALUES (7, 1, '2013-05-17 10:00:00', 99, 60)",
};

struct PlayRow {
  TDateTime Start;
  int Item;
  const double* PlayDuration;  // null: NULL
  const char16_t* Artist;      // null: NULL (for every text column)
  const char16_t* Title;
  const double* ItemDuration;
  const char16_t* Komponist;
  const char16_t* Labelcode;
  const char16_t* Label;
  const char16_t* Isrc;
};

const double d240 = 240, d245_5 = 245.5, d268 = 268, d300_25 = 300.25, d100_5 = 100.5;
TDateTime At(int y, int m, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return EncodeDate(y, m, d) + EncodeTime(h, mi, s, ms);
}

const std::vector<PlayRow>& AllPlays() {
  static const std::vector<PlayRow> rows = {
      {At(2013, 5, 16, 23, 59, 59), 1, &d240, u"Die Ärzte", u"Schrei nach Liebe", &d245_5, u"Farin Urlaub",
       u"LC 01234", u"Hot Action Records", u"DEA349300123"},
      {At(2013, 5, 17), 2, &d268, u"Sigur Rós", u"Hoppípolla", &d268, u"Jónsi Birgisson", nullptr, nullptr, nullptr},
      {At(2013, 5, 17, 14, 30, 0, 500), 3, &d300_25, u"坂本龍一", u"Merry Christmas Mr. Lawrence 🎹", &d300_25,
       u"𝄞 Ryūichi Sakamoto", u"LC 99999", u"Ça Va — Ærø Records", nullptr},
      {At(2013, 5, 17, 23, 59, 59, 999), 4, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
      {At(2013, 5, 18), 1, &d100_5, u"Die Ärzte", u"Schrei nach Liebe", &d245_5, u"Farin Urlaub", u"LC 01234",
       u"Hot Action Records", u"DEA349300123"},
  };
  return rows;
}

// Reads the play-log result as the export does and compares it row by row.
void ExpectPlays(const TADDatSTable& result, const std::vector<PlayRow>& expected) {
  ASSERT_EQ(static_cast<size_t>(result.RowCount()), expected.size());
  for (size_t n = 0; n < expected.size(); ++n) {
    const TADDatSRow row = result.Rows()[static_cast<int>(n)];
    const PlayRow& e = expected[n];
    SCOPED_TRACE("row " + std::to_string(n + 1));
    EXPECT_DOUBLE_EQ(Float(row, 1), e.Start);
    EXPECT_EQ(Int(row, 2), e.Item);
    EXPECT_EQ(IsNull(row, 3), e.PlayDuration == nullptr);
    EXPECT_DOUBLE_EQ(Float(row, 3), e.PlayDuration ? *e.PlayDuration : 0.0);
    const char16_t* texts[] = {e.Artist, e.Title, nullptr, e.Komponist, e.Labelcode, e.Label, e.Isrc};
    for (int c = 4; c <= 10; ++c) {
      if (c == 6) continue;
      const char16_t* t = texts[c - 4];
      EXPECT_EQ(IsNull(row, c), t == nullptr) << "column " << c;
      EXPECT_EQ(Utf16ToUtf8(Text(row, c)), Utf16ToUtf8(t ? t : u"")) << "column " << c;
    }
    EXPECT_EQ(IsNull(row, 6), e.ItemDuration == nullptr);
    EXPECT_DOUBLE_EQ(Float(row, 6), e.ItemDuration ? *e.ItemDuration : 0.0);
  }
}

// A table with one column of each type the drivers map. Row 1 holds values
// written as literals, row 2 NULL in every column.
const char16_t kLongTextHead[] = u"ä";
UnicodeString LongText() {
  // Longer than one read of the ODBC driver, with a character outside the
  // BMP across the boundary of its first piece.
  UnicodeString s(2046, u'a');
  s += u"🎹";
  for (int i = 0; i < 3000; ++i) s += kLongTextHead;
  return s;
}
const char16_t kVarchar[] = u"Grüße, 坂本 🎹";
const RawByteString kBytes("\x00\xff\x41", 3);

void CreateTyped(const IPtr<IADPhysConnection>& conn, Db db) {
  Update(conn, UnicodeString(u"CREATE TEMPORARY TABLE typed (id INTEGER, i2 SMALLINT, i4 INTEGER, i8 BIGINT, "
                             u"f4 REAL, f8 DOUBLE PRECISION, num NUMERIC(12,2), b BOOLEAN, vc VARCHAR(40), tx TEXT, "
                             u"ts TIMESTAMP, d DATE, t TIME, bin ") +
                    (db == Db::SQLite ? u"BLOB)" : u"BYTEA)"));
  const UnicodeString bin = db == Db::SQLite ? u"X'00FF41'" : u"'\\x00ff41'";
  ASSERT_EQ(Update(conn, u"INSERT INTO typed VALUES (1, -12345, 2147483647, 9007199254740993, 1.5, 2.5, 12.50, "
                         u"TRUE, '" + UnicodeString(kVarchar) + u"', '" + LongText() +
                             u"', '2013-05-17 14:30:00.5', '2013-05-17', '14:30:00.5', " + bin + u")"),
            1);
  ASSERT_EQ(Update(conn, u"INSERT INTO typed (id) VALUES (2)"), 1);
}

class DriverConformance : public testing::TestWithParam<Db> {
 protected:
  void SetUp() override {
    if (GetParam() != Db::SQLite && !HavePg()) TRAMOVIX_CANNOT_RUN(kNoPg);
    if (GetParam() == Db::MSSQL) {
      ASSERT_NO_FATAL_FAILURE(InstallSqlServerOverPsqlodbc());
    }
    fConn = Connect(ConnectionString(GetParam()));
    LoadPlayoutSchema(fConn);
    for (const char16_t* sql : kContent) ASSERT_EQ(Update(fConn, sql), 1) << Utf16ToUtf8(sql);
  }

  IPtr<IADPhysConnection> fConn;
};

TEST_P(DriverConformance, SchemaQueryGivesTheVersionText) {
  auto t = Query(fConn, kSchemaVersionQuery);
  ASSERT_EQ(t->RowCount(), 1);
  EXPECT_EQ(Text(t->Rows()[0], 1), u"20");
}

TEST_P(DriverConformance, PlayLogQueryWithoutDayBounds) {
  auto cmd = Command(fConn, PlayLogQueryText(false));
  Param(cmd, u"station").SetAsInteger(1);
  ExpectPlays(*Query(cmd), AllPlays());
}

TEST_P(DriverConformance, PlayLogQueryWithDayBounds) {
  auto cmd = Command(fConn, PlayLogQueryText(true));
  Param(cmd, u"station").SetAsInteger(1);
  Param(cmd, u"firstday").SetAsDateTime(EncodeDate(2013, 5, 17));
  Param(cmd, u"lastday").SetAsDateTime(EncodeDate(2013, 5, 18));
  // From midnight on, up to but not including the next midnight.
  const auto& all = AllPlays();
  ExpectPlays(*Query(cmd), {all[1], all[2], all[3]});

  // The same command again with other bounds: no new prepare needed.
  Param(cmd, u"firstday").SetAsDateTime(EncodeDate(2013, 5, 18));
  Param(cmd, u"lastday").SetAsDateTime(EncodeDate(2013, 5, 19));
  ExpectPlays(*Query(cmd), {all[4]});
}

TEST_P(DriverConformance, TypedGettersOnEachColumnType) {
  ASSERT_NO_FATAL_FAILURE(CreateTyped(fConn, GetParam()));
  auto t = Query(fConn, u"SELECT i2, i4, i8, f4, f8, num, b, vc, tx, ts, d, t, bin FROM typed WHERE id = 1");
  ASSERT_EQ(t->RowCount(), 1);
  const TADDatSRow row = t->Rows()[0];

  struct Case {
    int Column;
    TVarType Kind;
    double Float;  // GetFloat
  };
  const Case cases[] = {
      {1, varSmallint, -12345},
      {2, varInteger, 2147483647},
      {3, varInt64, 9007199254740992.0},  // the nearest double
      {4, varDouble, 1.5},
      {5, varDouble, 2.5},
      {6, varFMTBcd, 12.5},
      {7, varBoolean, -1},
      {10, varSQLTimeStamp, At(2013, 5, 17, 14, 30, 0, 500)},
      {11, varSQLTimeStamp, At(2013, 5, 17)},
      {12, varSQLTimeStamp, EncodeTime(14, 30, 0, 500)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("column " + std::to_string(c.Column));
    EXPECT_EQ(Value(row, c.Column).VarType(), c.Kind);
    EXPECT_DOUBLE_EQ(Float(row, c.Column), c.Float);
    EXPECT_FALSE(IsNull(row, c.Column));
  }
  EXPECT_EQ(Int(row, 1), -12345);
  EXPECT_EQ(Int(row, 2), 2147483647);
  EXPECT_THROW(Int(row, 3), EVariantOverflowError);
  EXPECT_EQ(Text(row, 3), u"9007199254740993");
  EXPECT_EQ(Int(row, 5), 2);   // 2.5 to the even neighbour
  EXPECT_EQ(Int(row, 6), 12);  // 12.5 likewise
  EXPECT_EQ(Value(row, 6).AsBcd().Text, "12.5");
  EXPECT_EQ(Int(row, 7), -1);

  EXPECT_EQ(Value(row, 8).VarType(), varUString);
  EXPECT_EQ(Text(row, 8), kVarchar);
  EXPECT_EQ(Text(row, 9), LongText());
  EXPECT_EQ(Value(row, 13).VarType(), varString);
  EXPECT_EQ(Bytes(row, 13), kBytes);
}

TEST_P(DriverConformance, NullInEveryColumnType) {
  ASSERT_NO_FATAL_FAILURE(CreateTyped(fConn, GetParam()));
  auto t = Query(fConn, u"SELECT i2, i4, i8, f4, f8, num, b, vc, tx, ts, d, t, bin FROM typed WHERE id = 2");
  ASSERT_EQ(t->RowCount(), 1);
  const TADDatSRow row = t->Rows()[0];
  ASSERT_EQ(t->ColumnCount(), 13);
  for (int c = 1; c <= 13; ++c) {
    SCOPED_TRACE("column " + std::to_string(c));
    EXPECT_EQ(Value(row, c).VarType(), varNull);
    EXPECT_EQ(Text(row, c), u"");
    EXPECT_EQ(Int(row, c), 0);
    EXPECT_EQ(Float(row, c), 0.0);
    EXPECT_EQ(Bytes(row, c), "");
  }
}

TEST_P(DriverConformance, ParameterOfEachTypeStoresWhatTheLiteralStores) {
  ASSERT_NO_FATAL_FAILURE(CreateTyped(fConn, GetParam()));
  auto ins = Command(fConn,
                     u"INSERT INTO typed (id, i2, i4, i8, f4, f8, num, b, vc, tx, ts, d, t, bin) "
                     u"VALUES (:id, :i2, :i4, :i8, :f4, :f8, :num, :b, :vc, :tx, :ts, :d, :t, :bin)");
  TADParams& p = ins->GetParams();
  p[0].SetAsInteger(3);
  p[1].SetValue(Variant::FromSmallint(-12345));
  p[2].SetAsInteger(2147483647);
  Param(ins, u"i8").SetValue(Variant::FromInt64(9007199254740993));
  p[4].SetAsFloat(1.5);
  Param(ins, u"F8").SetAsFloat(2.5);
  p[6].SetValue(Variant::FromBcd(TBcd{"12.50"}));
  p[7].SetValue(Variant::FromBoolean(true));
  // Text held in UTF-16 reaches the database unchanged only on a wide text
  // type: a parameter of type ftString would hold it in the ANSI code page.
  p[8].SetDataType(ftWideString);
  p[8].SetValue(Variant::FromUString(kVarchar));
  Param(ins, u"tx").SetDataType(ftWideMemo);
  Param(ins, u"tx").SetValue(Variant::FromUString(LongText()));
  p[10].SetAsDateTime(At(2013, 5, 17, 14, 30, 0, 500));
  p[11].SetAsDate(EncodeDate(2013, 5, 17));
  p[12].SetAsTime(EncodeTime(14, 30, 0, 500));
  Param(ins, u"bin").SetAsBlob(kBytes);
  ASSERT_EQ(Update(ins), 1);

  auto literal = Query(fConn, u"SELECT * FROM typed WHERE id = 1");
  auto bound = Query(fConn, u"SELECT * FROM typed WHERE id = 3");
  ASSERT_EQ(literal->RowCount(), 1);
  ASSERT_EQ(bound->RowCount(), 1);
  for (int c = 2; c <= 14; ++c) {
    SCOPED_TRACE("column " + std::to_string(c));
    const Variant b = Value(bound->Rows()[0], c), l = Value(literal->Rows()[0], c);
    EXPECT_TRUE(b == l) << Utf16ToUtf8(VarTypeName(b)) << " vs " << Utf16ToUtf8(VarTypeName(l));
  }

  // NULL of each type through the parameters.
  auto nulls = Command(fConn, u"INSERT INTO typed (id, i4, ts, vc, bin) VALUES (4, :a, :b, :c, :d)");
  const TFieldType types[] = {ftInteger, ftDateTime, ftString, ftBlob};
  for (int i = 0; i < 4; ++i) {
    nulls->GetParams()[i].SetDataType(types[i]);
    nulls->GetParams()[i].SetValue(Variant::Null());
  }
  ASSERT_EQ(Update(nulls), 1);
  auto t = Query(fConn, u"SELECT i4, ts, vc, bin FROM typed WHERE id = 4");
  ASSERT_EQ(t->RowCount(), 1);
  for (int c = 1; c <= 4; ++c) EXPECT_TRUE(IsNull(t->Rows()[0], c)) << "column " << c;
}

TEST_P(DriverConformance, ParametersByPositionAndByName) {
  // :who appears twice: one parameter, bound at both places.
  auto cmd = Command(fConn, u"SELECT idx FROM items WHERE idx = :who OR title = :title OR idx + 10 = :WHO + 10 ORDER BY idx");
  cmd->GetParams()[0].SetAsInteger(2);
  Param(cmd, u"Title").SetAsString(u"Stille");
  auto t = Query(cmd);
  ASSERT_EQ(t->RowCount(), 2);
  EXPECT_EQ(Int(t->Rows()[0], 1), 2);
  EXPECT_EQ(Int(t->Rows()[1], 1), 5);

  Param(cmd, u"who").SetAsInteger(1);
  cmd->GetParams()[1].SetAsString(u"keiner");
  t = Query(cmd);
  ASSERT_EQ(t->RowCount(), 1);
  EXPECT_EQ(Int(t->Rows()[0], 1), 1);
}

TEST_P(DriverConformance, UpdateCounts) {
  EXPECT_EQ(Update(fConn, u"UPDATE items SET duration = duration + 1 WHERE idx IN (1, 2)"), 2);
  EXPECT_EQ(Update(fConn, u"DELETE FROM items WHERE idx = 12345"), 0);
  auto ins = Command(fConn, u"INSERT INTO items (idx, artist) VALUES (:idx, :artist)");
  ins->GetParams()[0].SetAsInteger(10);
  ins->GetParams()[1].SetAsString(u"Neu");
  EXPECT_EQ(Update(ins), 1);
  ins->GetParams()[0].SetAsInteger(11);
  EXPECT_EQ(Update(ins), 1);
  EXPECT_EQ(Update(fConn, u"DELETE FROM items WHERE idx >= 10"), 2);
}

// Each run counts the rows it changed itself: a statement that changes none
// gives 0, also right after one that changed several.
TEST_P(DriverConformance, RowsAffectedAreThoseOfThisRun) {
  struct Step {
    const char16_t* Sql;
    int Rows;
  };
  const Step steps[] = {
      {u"CREATE TEMPORARY TABLE counted (n INTEGER, s VARCHAR(10))", 0},
      {u"INSERT INTO counted (n, s) VALUES (1, 'a'), (2, 'b'), (3, 'c')", 3},
      {u"CREATE TEMPORARY TABLE other (n INTEGER)", 0},
      {u"INSERT INTO counted (n, s) VALUES (4, 'd'), (5, 'e')", 2},
      {u"SELECT n FROM counted", 0},
      {u"UPDATE counted SET s = 'x' WHERE n >= 3", 3},
      {u"ALTER TABLE counted ADD COLUMN t INTEGER", 0},
      {u"DELETE FROM counted WHERE n = 1", 1},
      {u"SELECT count(*) FROM counted WHERE n > 0", 0},
      {u"DROP TABLE other", 0},
      {u"DELETE FROM counted WHERE n > 100", 0},
      {u"INSERT INTO counted (n) VALUES (6), (7), (8), (9)", 4},
      {u"DROP TABLE counted", 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(Utf16ToUtf8(step.Sql));
    EXPECT_EQ(Update(fConn, step.Sql), step.Rows);
  }
  // The same statement run again counts afresh.
  Update(fConn, u"CREATE TEMPORARY TABLE again (n INTEGER)");
  auto ins = Command(fConn, u"INSERT INTO again (n) VALUES (:n), (:n + 1)");
  ins->GetParams()[0].SetAsInteger(1);
  EXPECT_EQ(Update(ins), 2);
  auto sel = Command(fConn, u"SELECT n FROM again WHERE n >= :n");
  sel->GetParams()[0].SetAsInteger(0);
  EXPECT_EQ(Update(sel), 0);
  EXPECT_EQ(Update(sel), 0);
}

// An empty text and an empty byte string are values, not NULL, whether they
// come from literals, from parameters or from expressions.
TEST_P(DriverConformance, EmptyTextAndBytesReadBackEmpty) {
  const bool sqlite = GetParam() == Db::SQLite;
  Update(fConn, UnicodeString(u"CREATE TEMPORARY TABLE empties (id INTEGER, tx TEXT, vc VARCHAR(10), bin ") +
                    (sqlite ? u"BLOB)" : u"BYTEA)"));
  const UnicodeString emptyBytes = sqlite ? u"X''" : u"''::bytea";
  ASSERT_EQ(Update(fConn, u"INSERT INTO empties VALUES (1, '', '', " + emptyBytes + u")"), 1);
  if (sqlite) {
    ASSERT_EQ(Update(fConn, u"INSERT INTO empties VALUES (2, '', '', zeroblob(0))"), 1);
  }
  auto ins = Command(fConn, u"INSERT INTO empties VALUES (3, :tx, :vc, :bin)");
  ins->GetParams()[0].SetAsString(u"");
  Param(ins, u"vc").SetAsString(u"");
  ins->GetParams()[2].SetAsBlob("");
  ASSERT_EQ(Update(ins), 1);

  const auto expectEmpty = [](const TADDatSTable& t, int rows) {
    EXPECT_EQ(t.RowCount(), rows);
    for (int r = 0; r < t.RowCount(); ++r) {
      SCOPED_TRACE("row " + std::to_string(r + 1));
      const TADDatSRow row = t.Rows()[r];
      for (int c = 1; c <= 3; ++c) {
        SCOPED_TRACE("column " + std::to_string(c));
        EXPECT_FALSE(Value(row, c).IsEmptyOrNull());
        EXPECT_EQ(Value(row, c).VarType(), c == 3 ? varString : varUString);
        EXPECT_EQ(Text(row, c), u"");
        EXPECT_EQ(Bytes(row, c), "");
      }
    }
  };
  expectEmpty(*Query(fConn, u"SELECT tx, vc, bin FROM empties ORDER BY id"), sqlite ? 3 : 2);
  expectEmpty(*Query(fConn, u"SELECT '' AS tx, '' AS vc, " + emptyBytes + u" AS bin"), 1);
}

// The database's own message, whole, as its client library gives it: SQLite's
// text; libpq's, with the server's severity and, where the server names a
// place in the statement, the statement's line and a caret under the place;
// PostgreSQL's ODBC driver's, which adds its own line.
TEST_P(DriverConformance, AnSqlErrorPassesOnWholeAndTheConnectionGoesOn) {
  const struct {
    const char16_t* Sql;
    bool IsQuery;
    const char* SQLState;        // PG and MSSQL; SQLite has none
    const char16_t* Message[3];  // SQLite, PG, MSSQL
  } cases[] = {
      {u"SELECT * FROM nosuchtable", true, "42P01",
       {u"no such table: nosuchtable",
        u"ERROR:  relation \"nosuchtable\" does not exist\nLINE 1: SELECT * FROM nosuchtable\n                      ^",
        u"ERROR: relation \"nosuchtable\" does not exist;\nError while preparing parameters"}},
      {u"INSERT INTO items (idx) VALUES (1)", false, "23505",
       {u"UNIQUE constraint failed: items.idx",
        u"ERROR:  duplicate key value violates unique constraint \"items_pkey\"\nDETAIL:  Key (idx)=(1) already exists.",
        u"ERROR: duplicate key value violates unique constraint \"items_pkey\"\nDETAIL: Key (idx)=(1) already "
        u"exists.;\nError while executing the query"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Sql));
    try {
      if (c.IsQuery)
        Query(fConn, c.Sql);
      else
        Update(fConn, c.Sql);
      ADD_FAILURE() << "no error";
    } catch (const EADDBEngineException& e) {
      EXPECT_EQ(Utf16ToUtf8(e.Message()), Utf16ToUtf8(c.Message[static_cast<int>(GetParam())]));
      EXPECT_EQ(Utf16ToUtf8(e.SQLState()), GetParam() == Db::SQLite ? "" : c.SQLState);
    }
  }
  auto t = Query(fConn, kSchemaVersionQuery);
  ASSERT_EQ(t->RowCount(), 1);
  EXPECT_EQ(Text(t->Rows()[0], 1), u"20");
}

// A query that fails after its first row has arrived: the fetch raises the
// database's message, so no caller can take the rows before it for the
// whole result, and the connection goes on. The rows come one by one (no
// sort); PostgreSQL's ODBC driver is told to fetch through a cursor, a row
// at a time, as it otherwise takes the whole result at once.
TEST_P(DriverConformance, AFailureAfterTheFirstRowRaisesFromTheFetch) {
  const struct {
    const char16_t* Sql;
    const char* Message;
  } perDriver[] = {
      {u"WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 3) "
       u"SELECT n, CASE WHEN n = 2 THEN abs(-9223372036854775807 - 1) ELSE n END FROM s",
       "integer overflow"},
      {u"SELECT n, CASE WHEN n = 2 THEN 1 / (n - 2) ELSE n END FROM generate_series(1, 3) AS s(n)",
       "ERROR:  division by zero"},
      {u"SELECT n, CASE WHEN n = 2 THEN 1 / (n - 2) ELSE n END FROM generate_series(1, 3) AS s(n)",
       "ERROR: division by zero;\nError while fetching the next result"},
  };
  const auto& c = perDriver[static_cast<int>(GetParam())];
  const IPtr<IADPhysConnection> conn =
      GetParam() == Db::MSSQL ? Connect(OdbcConnectionString(u"postgres", u"UseDeclareFetch=1;Fetch=1")) : fConn;
  const IPtr<IADPhysCommand> cmd = Command(conn, c.Sql);
  cmd->Prepare();
  cmd->Open();
  TADDatSTable table;
  cmd->Define(table);
  EXPECT_EQ(Utf16ToUtf8(MessageOf([&] { cmd->Fetch(table, true); })), c.Message);
  cmd->Close();
  auto t = Query(conn, u"SELECT 7");
  ASSERT_EQ(t->RowCount(), 1);
  EXPECT_EQ(Int(t->Rows()[0], 1), 7);
}

TEST_P(DriverConformance, ManyRowsArriveWholeAndInOrder) {
  // More rows than any read-ahead of the drivers, in one fetch.
  auto ins = Command(fConn, u"INSERT INTO items (idx, title) VALUES (:i, :t)");
  const IPtr<IADPhysTransaction> transaction = fConn->GetTransaction();
  transaction->StartTransaction();
  for (int i = 1000; i < 3000; ++i) {
    ins->GetParams()[0].SetAsInteger(i);
    ins->GetParams()[1].SetAsString(U("t" + std::to_string(i)));
    Update(ins);
  }
  transaction->Commit();
  auto t = Query(fConn, u"SELECT idx, title FROM items WHERE idx >= 1000 ORDER BY idx");
  ASSERT_EQ(t->RowCount(), 2000);
  for (int r = 0; r < t->RowCount(); ++r) {
    const int expected = 1000 + r;
    ASSERT_EQ(Int(t->Rows()[r], 1), expected);
    ASSERT_EQ(Text(t->Rows()[r], 2), U("t" + std::to_string(expected)));
  }
}

INSTANTIATE_TEST_SUITE_P(Drivers, DriverConformance, testing::Values(Db::SQLite, Db::PG, Db::MSSQL),
                         [](const testing::TestParamInfo<Db>& info) { return DbName(info.param); });

// ---- connection failures, PG and MSSQL ------------------------------------------

class ConnectionFailures : public testing::TestWithParam<Db> {
 protected:
  void SetUp() override {
    if (!HavePg()) TRAMOVIX_CANNOT_RUN(kNoPg);
    if (GetParam() == Db::MSSQL) {
      ASSERT_NO_FATAL_FAILURE(InstallSqlServerOverPsqlodbc());
    }
  }

  // Connection string for another server address (host and port).
  UnicodeString At(const UnicodeString& host, int port, const UnicodeString& extra) const {
    const UnicodeString p = U(std::to_string(port));
    if (GetParam() == Db::PG)
      return u"DriverID=PG;Server=" + host + u";Port=" + p + u";Database=postgres;User_Name=postgres;" + extra;
    return u"DriverID=MSSQL;Server=" + host + u";Database=postgres;User_Name=postgres;ODBCAdvanced=\"Port=" + p +
           u"\";" + extra;
  }

  // Fails to connect with a database error whose message is the client
  // library's, whole, and leaves no file descriptor (socket) behind.
  void ExpectRefused(const UnicodeString& conn, const std::string& pgMessage, const std::string& odbcMessage) {
    try {
      Connect(conn);  // the first try loads libraries and configuration
    } catch (const EADDBEngineException&) {
    }
    const int before = OpenFds();
    try {
      Connect(conn);
      FAIL() << "connected";
    } catch (const EADDBEngineException& e) {
      EXPECT_EQ(Utf16ToUtf8(e.Message()), GetParam() == Db::PG ? pgMessage : odbcMessage);
    }
    EXPECT_EQ(OpenFds(), before);
  }
};

TEST_P(ConnectionFailures, WrongPasswordIsRefusedAndTheRightOneAccepted) {
  const std::string user = Env("TRAMOVIX_TEST_PG_LOCKED_USER"), password = Env("TRAMOVIX_TEST_PG_LOCKED_PASSWORD");
  if (user.empty()) TRAMOVIX_CANNOT_RUN("TRAMOVIX_TEST_PG_LOCKED_USER is not set: scripts/test.sh creates that role");
  const UnicodeString base = ConnectionString(GetParam()) + u";User_Name=" + U(user);
  const std::string server = "connection to server at \"" + Utf16ToUtf8(PgHost()) + "\", port " +
                             Utf16ToUtf8(PgPort()) + " failed: ";
  // PostgreSQL's ODBC driver hands on libpq's text as it is, line end included.
  const std::string refused = server + "FATAL:  password authentication failed for user \"" + user + "\"";
  ExpectRefused(base + u";Password=wrong", refused, refused + "\n");
  // The password holds ; } { =: in braces (with "}" doubled) it passes the
  // connection string, and reaches the server unchanged.
  UnicodeString braced = u"{";
  for (char16_t c : U(password)) braced += c == u'}' ? UnicodeString(u"}}") : UnicodeString(1, c);
  auto conn = Connect(base + u";Password=" + braced + u"}");
  auto t = Query(conn, u"SELECT current_user");
  ASSERT_EQ(t->RowCount(), 1);
  EXPECT_EQ(Text(t->Rows()[0], 1), U(user));
}

TEST_P(ConnectionFailures, NobodyListeningOnThePort) {
  const int port = ClosedPort();
  const std::string refused = "connection to server at \"" + Utf16ToUtf8(PgHost()) + "\", port " +
                              std::to_string(port) +
                              " failed: Connection refused\n\tIs the server running on that host and accepting "
                              "TCP/IP connections?";
  ExpectRefused(At(PgHost(), port, {}), refused, refused + "\n");
}

TEST_P(ConnectionFailures, LoginTimeoutEndsTheWaitForASilentServer) {
  SilentListener silent;
  const auto start = std::chrono::steady_clock::now();
  const std::string expired =
      "connection to server at \"127.0.0.1\", port " + std::to_string(silent.Port()) + " failed: timeout expired";
  ExpectRefused(At(u"127.0.0.1", silent.Port(), u"LoginTimeout=2"), expired, expired + "\n");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

TEST_P(ConnectionFailures, ServerGoingAwayDuringAQuery) {
  const int before = OpenFds();
  int pid = 0;
  {
    auto conn = Connect(ConnectionString(GetParam()));
    auto t = Query(conn, u"SELECT pg_backend_pid()");
    ASSERT_EQ(t->RowCount(), 1);
    pid = Int(t->Rows()[0], 1);

    // Another session ends this one's backend while its query runs.
    std::thread killer([pid] {
      auto admin = Connect(ConnectionString(Db::PG));
      auto kill = Command(admin,
                          u"SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                          u"WHERE pid = :pid AND state = 'active' AND query LIKE '%pg_sleep%'");
      kill->GetParams()[0].SetAsInteger(pid);
      for (int i = 0; i < 200; ++i) {
        if (Query(kill)->RowCount() > 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    });
    try {
      Query(conn, u"SELECT pg_sleep(60)");
      ADD_FAILURE() << "the query outlived its server session";
    } catch (const EADDBEngineException& e) {
      EXPECT_NE(Utf16ToUtf8(e.Message()).find("terminating connection"), std::string::npos) << e.what();
    }
    killer.join();
    // The connection is gone: further use fails clearly, without a crash.
    EXPECT_THROW(Query(conn, kSchemaVersionQuery), EADException);
  }
  EXPECT_EQ(OpenFds(), before);
  // And the server holds no session of it.
  auto admin = Connect(ConnectionString(Db::PG));
  auto left = Command(admin, u"SELECT count(*) FROM pg_stat_activity WHERE pid = :pid");
  left->GetParams()[0].SetAsInteger(pid);
  int sessions = 1;
  for (int i = 0; i < 100 && sessions != 0; ++i) {
    auto t = Query(left);
    ASSERT_EQ(t->RowCount(), 1);
    sessions = Int(t->Rows()[0], 1);
    if (sessions) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(sessions, 0);
}

INSTANTIATE_TEST_SUITE_P(Drivers, ConnectionFailures, testing::Values(Db::PG, Db::MSSQL),
                         [](const testing::TestParamInfo<Db>& info) { return DbName(info.param); });

// ---- client libraries loaded at run time, PG and MSSQL ----------------------------

// A driver link that loads another library than the driver's own, registered
// over the default one for its life.
std::unique_ptr<TADPhysDriverLink> LinkLoading(Db db, const std::string& library) {
  if (db == Db::PG) return std::make_unique<TADPhysPgDriverLink>(library);
  return std::make_unique<TADPhysMSSQLDriverLink>(library);
}

class ClientLibraries : public testing::TestWithParam<Db> {};

// A library that is not there, or that lacks the driver's functions, makes
// the connection raise the platform's exception naming the library and the
// system's reason; the program itself goes on.
TEST_P(ClientLibraries, ALibraryThatCannotBeLoadedMakesTheConnectionRaise) {
  struct Case {
    const char* Library;
    const char* Reason;
  };
  const Case cases[] = {
      {"libtramovix-nosuchlib.so.1", "libtramovix-nosuchlib.so.1: cannot open shared object file"},
      // A real library, but not a client library: its functions are missing.
      {"libsqlite3.so.0", "undefined symbol: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Library);
    auto link = LinkLoading(GetParam(), c.Library);
    for (int attempt = 1; attempt <= 2; ++attempt) {  // a failed load is tried again
      try {
        Connect(ConnectionString(GetParam()));
        ADD_FAILURE() << "connected";
      } catch (const EADException& e) {
        EXPECT_STREQ(e.ClassName(), "EADException");
        const std::string m = e.what();
        EXPECT_EQ(m.rfind("Cannot load vendor library [" + std::string(c.Library) + "]: ", 0), 0u) << m;
        EXPECT_NE(m.find(c.Reason), std::string::npos) << m;
      }
    }
  }
  // SQLite needs no client library.
  auto t = Query(Connect(u"DriverID=SQLite"), u"SELECT 1");
  ASSERT_EQ(t->RowCount(), 1);
  EXPECT_EQ(Int(t->Rows()[0], 1), 1);
}

INSTANTIATE_TEST_SUITE_P(Drivers, ClientLibraries, testing::Values(Db::PG, Db::MSSQL),
                         [](const testing::TestParamInfo<Db>& info) { return DbName(info.param); });

// ---- what only one of the two client libraries has ----------------------------

TEST(PgDriver, NoValueCanAddAnOption) {
  if (!HavePg()) TRAMOVIX_CANNOT_RUN(kNoPg);
  // In a conninfo string this would switch the user; here it is a database name.
  try {
    Connect(ConnectionString(Db::PG) + u";Database=postgres user=nobody");
    FAIL() << "connected";
  } catch (const EADDBEngineException& e) {
    EXPECT_EQ(Utf16ToUtf8(e.Message()), "connection to server at \"" + Utf16ToUtf8(PgHost()) + "\", port " +
                                           Utf16ToUtf8(PgPort()) +
                                           " failed: FATAL:  database \"postgres user=nobody\" does not exist");
  }
}

TEST(PgDriver, PGAdvancedOptionsReachTheClientLibrary) {
  if (!HavePg()) TRAMOVIX_CANNOT_RUN(kNoPg);
  auto conn = Connect(ConnectionString(Db::PG) +
                      u";PGAdvanced=\"application_name=from-advanced options='-c work_mem=1234kB'\"");
  auto t = Query(conn, u"SELECT current_setting('application_name'), current_setting('work_mem')");
  ASSERT_EQ(t->RowCount(), 1);
  EXPECT_EQ(Text(t->Rows()[0], 1), u"from-advanced");
  EXPECT_EQ(Text(t->Rows()[0], 2), u"1234kB");
  // The named key wins over the same option in PGAdvanced.
  conn = Connect(ConnectionString(Db::PG) + u";ApplicationName=named;PGAdvanced=application_name=from-advanced");
  t = Query(conn, u"SELECT current_setting('application_name')");
  ASSERT_EQ(t->RowCount(), 1);
  EXPECT_EQ(Text(t->Rows()[0], 1), u"named");

  EXPECT_THROW(Connect(ConnectionString(Db::PG) + u";PGAdvanced=nosuchoption=1"), EADException);
}

TEST(MSSQLDriver, NoValueCanAddAnAttribute) {
  if (!HavePg()) TRAMOVIX_CANNOT_RUN(kNoPg);
  ASSERT_NO_FATAL_FAILURE(InstallSqlServerOverPsqlodbc());
  // The test server trusts postgres, so the password is not looked at; had
  // it added an attribute, the connection would be to another database.
  auto conn = Connect(ConnectionString(Db::MSSQL) + u";Password=\"x;DATABASE=template1\"");
  auto t = Query(conn, u"SELECT current_database()");
  ASSERT_EQ(t->RowCount(), 1);
  EXPECT_EQ(Text(t->Rows()[0], 1), u"postgres");
}

TEST(MSSQLDriver, FreeTDSLoadsAndItsFailureReachesTheCaller) {
  const std::string lib = OdbcDriverLibrary("libtdsodbc.so");
  ASSERT_FALSE(lib.empty()) << "libtdsodbc.so not found under /usr/lib/*/odbc (package tdsodbc)";
  OdbcIni::Get().Install({{"FreeTDS", lib}});
  const UnicodeString conn = u"DriverID=MSSQL;Server=127.0.0.1;User_Name=sa;Password=x;LoginTimeout=5;"
                             u"ODBCAdvanced=\"Port=" + U(std::to_string(ClosedPort())) + u"\"";
  try {
    Connect(conn);
    FAIL() << "connected";
  } catch (const EADDBEngineException& e) {
    EXPECT_NE(Utf16ToUtf8(e.Message()).find("[FreeTDS]"), std::string::npos) << e.what();
    EXPECT_TRUE(e.SQLState().starts_with(u"08")) << e.what();  // a connection failure
  }
}

TEST(MSSQLDriver, NoSqlServerDriverInstalledNamesWhatWasLookedFor) {
  OdbcIni::Get().Install({});
  try {
    Connect(u"DriverID=MSSQL;Server=127.0.0.1");
    FAIL() << "connected";
  } catch (const EADException& e) {
    const std::string m = e.what();
    for (const char* name : {"SQL SERVER NATIVE CLIENT 11.0", "SQL SERVER NATIVE CLIENT 10.0", "SQL NATIVE CLIENT",
                             "\"SQL SERVER\"", "ODBC Driver 18 for SQL Server", "ODBC Driver 17 for SQL Server",
                             "FreeTDS"})
      EXPECT_NE(m.find(name), std::string::npos) << name << " missing in: " << m;
  }
}

}  // namespace
