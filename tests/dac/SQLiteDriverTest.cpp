// The SQLite driver on real databases: opening, type mapping, binding and
// errors.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

#include "ADError.h"
#include "ADPhysBase.h"
#include "ExceptionMessage.h"
#include "PhysCalls.h"
#include "TempDir.h"
#include "UserLocale.h"
#include "sqlite/ADPhysSQLite.h"
#include "sqlite/SQLiteClient.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Connect;
using testsupport::Query;

// Each test gets a driver link and a temporary directory for its database files.
class SQLiteTest : public ::testing::Test {
 protected:
  // With no Database key the driver opens a private in-memory database, so each call gives a new,
  // empty one.
  IPtr<IADPhysConnection> Memory() { return Connect(u"DriverID=SQLite"); }
  static void Exec(const IPtr<IADPhysConnection>& c, const std::u16string& sql) { testsupport::Update(c, sql); }
  // A file name inside the test's temporary directory, as UTF-16 for a connection string.
  std::u16string Path(const char* name) const { return Utf8ToUtf16(fTemp / name); }

  TADPhysSQLiteDriverLink link;
  testsupport::TTempDir fTemp{"tramovix-dac"};
  // Declared after fTemp, so it is initialized after it, since members are initialized in
  // declaration order.
  const fs::path dir{fTemp.Path()};
};

TEST_F(SQLiteTest, WithoutDatabaseOpensAPrivateMemoryDatabase) {
  auto a = Memory();
  Exec(a, u"CREATE TABLE t(x)");
  auto b = Memory();  // another, empty one
  auto m = MessageOf([&] { Query(b, u"SELECT * FROM t"); });
  // The engine's own message comes through unchanged.
  EXPECT_EQ(m, u"no such table: t");
}

TEST_F(SQLiteTest, OpenModes) {
  const auto file = Path("new.db");
  // ReadOnly and ReadWrite do not create a missing file, so new.db must still be absent
  // afterwards.
  EXPECT_EQ(MessageOf([&] { Connect(u"DriverID=SQLite;OpenMode=ReadOnly;Database=" + file); }),
            u"unable to open database file");
  EXPECT_EQ(MessageOf([&] { Connect(u"DriverID=SQLite;OpenMode=readwrite;Database=" + file); }),
            u"unable to open database file");
  EXPECT_FALSE(fs::exists(dir / "new.db"));
  {
    // The default mode creates the file; the connection is released at the end of this scope,
    // before the read-only open.
    auto c = Connect(u"DriverID=SQLite;Database=" + file);  // created
    Exec(c, u"CREATE TABLE t(x INTEGER)");
  }
  EXPECT_TRUE(fs::exists(dir / "new.db"));
  auto ro = Connect(u"DriverID=SQLite;OpenMode=ReadOnly;Database=" + file);
  EXPECT_EQ(Query(ro, u"SELECT count(*) FROM t")->Rows()[0].GetData(0), Variant::FromInt64(0));
  try {
    Exec(ro, u"INSERT INTO t VALUES (1)");
    FAIL();
  } catch (const EADDBEngineException& e) {
    EXPECT_EQ(e.Message(), u"attempt to write a readonly database");
    // Only the low byte is compared, which is the primary result code within SQLite's extended
    // code; the SQLState stays empty.
    EXPECT_EQ(e.ErrorCode() & 0xFF, SQLITE_READONLY);
    EXPECT_TRUE(e.SQLState().empty());
  }
  // CreateUTF16 on an existing file opens it.
  auto utf16 = Connect(u"DriverID=SQLite;OpenMode=CreateUTF16;Database=" + file);
  EXPECT_EQ(MessageOf([&] { Connect(u"DriverID=SQLite;OpenMode=Exclusive"); }),
            u"Invalid OpenMode \"Exclusive\": use CreateUTF8, CreateUTF16, ReadWrite or ReadOnly");
  EXPECT_EQ(MessageOf([&] { Connect(u"DriverID=SQLite;BusyTimeout=soon"); }),
            u"Invalid BusyTimeout \"soon\": give milliseconds as a whole number");
  // A whole number of milliseconds is accepted.
  Connect(u"DriverID=SQLite;BusyTimeout=250");
}

TEST_F(SQLiteTest, DatabaseErrorsPassUnchanged) {
  auto c = Memory();
  try {
    Query(c, u"SELEC 1");
    FAIL();
  } catch (const EADDBEngineException& e) {
    EXPECT_EQ(e.Message(), u"near \"SELEC\": syntax error");
    EXPECT_EQ(e.ErrorCode(), SQLITE_ERROR);
  }
  Exec(c, u"CREATE TABLE u(x UNIQUE)");
  Exec(c, u"INSERT INTO u VALUES (1)");
  EXPECT_EQ(MessageOf([&] { Exec(c, u"INSERT INTO u VALUES (1)"); }), u"UNIQUE constraint failed: u.x");
  // Text holding only a comment counts as empty.
  EXPECT_EQ(MessageOf([&] { Query(c, u"  -- nothing\n"); }), u"Command text must not be empty");
}

// INTEGER is 32-bit, but BIGINT and UNSIGNED BIG INT are 64-bit. NUMERIC with a scale is BCD,
// while NUMERIC(5) is an integer. DATETIME gives a TDateTime, but TIMESTAMP, DATE and TIME give
// SQL time stamps. TEXT is a memo, VARCHAR(40) is a string of size 40, and a column with no type
// is a string.
TEST_F(SQLiteTest, DeclaredTypesMapToColumnTypes) {
  auto c = Memory();
  Exec(c,
       u"CREATE TABLE t(i INTEGER, b BIGINT, r REAL, f FLOAT, d DOUBLE PRECISION, n NUMERIC(10,2), ni NUMERIC(5),"
       u" m MONEY, dt DATETIME, ts TIMESTAMP, da DATE, ti TIME, bo BOOLEAN, v VARCHAR(40), tx TEXT, bl BLOB,"
       u" ub UNSIGNED BIG INT, nt)");
  Exec(c,
       u"INSERT INTO t VALUES (7, 8, 1.5, 2.5, 3.5, 12.25, 42, 2.5, '2013-05-17 14:30:00', '2013-05-17T14:30:00.5',"
       u" '2013-05-17', '14:30:15', 1, 'Grüße', 'long', x'00FF', 9, 'x')");
  auto t = Query(c, u"SELECT * FROM t");
  const std::vector<TADDataType> types{dtInt32, dtInt64, dtDouble, dtDouble, dtDouble, dtFmtBCD, dtInt32, dtCurrency,
                                       dtDateTime, dtDateTimeStamp, dtDate, dtTime, dtBoolean, dtWideString,
                                       dtWideMemo, dtBlob, dtInt64, dtWideString};
  ASSERT_EQ(t->ColumnCount(), static_cast<int>(types.size()));
  for (size_t i = 0; i < types.size(); ++i) EXPECT_EQ(t->Column(int(i)).DataType, types[i]) << t->Column(int(i)).Name.size() << " col " << i;
  EXPECT_EQ(t->Column(13).Size, 40u);
  EXPECT_EQ(t->Column(5).Scale, 2);

  auto row = t->Rows()[0];
  EXPECT_EQ(row.GetData(0), Variant::FromInteger(7));
  EXPECT_EQ(row.GetData(1), Variant::FromInt64(8));
  EXPECT_EQ(row.GetData(2), Variant::FromDouble(1.5));
  EXPECT_EQ(row.GetData(5), Variant::FromBcd({"12.25"}));
  EXPECT_EQ(row.GetData(6), Variant::FromInteger(42));
  // MONEY 2.5 is held as currency scaled by 10000: 25000.
  EXPECT_EQ(row.GetData(7), Variant::FromCurrencyScaled(25000));
  EXPECT_EQ(row.GetData(8), Variant::FromDate(EncodeDate(2013, 5, 17) + EncodeTime(14, 30, 0, 0)));
  // A 'T' between date and time is read too, and .5 s becomes 500 ms.
  EXPECT_EQ(row.GetData(9), Variant::FromSQLTimeStamp({2013, 5, 17, 14, 30, 0, 500}));
  EXPECT_EQ(row.GetData(10), Variant::FromSQLTimeStamp({2013, 5, 17, 0, 0, 0, 0}));
  // A TIME value lands on the date 1899-12-30.
  EXPECT_EQ(row.GetData(11), Variant::FromSQLTimeStamp({1899, 12, 30, 14, 30, 15, 0}));
  EXPECT_EQ(row.GetData(12), Variant::FromBoolean(true));
  EXPECT_EQ(row.GetData(13), Variant::FromUString(u"Grüße"));
  EXPECT_EQ(row.GetData(14), Variant::FromUString(u"long"));
  EXPECT_EQ(row.GetData(15), Variant::FromAnsiString(std::string("\x00\xFF", 2)));
  EXPECT_EQ(row.GetData(16), Variant::FromInt64(9));
}

// Each value is read by the storage class it holds, not by the declared type. The INTEGER column
// gives 5000000000 as Int64, keeps '12abc' as text and 2.5 as a double. Text that is no valid date
// stays text in a DATETIME column.
TEST_F(SQLiteTest, MismatchedStorageClassesReadByWhatTheyHold) {
  auto c = Memory();
  Exec(c, u"CREATE TABLE t(i INTEGER, dt DATETIME, ts TIMESTAMP, tx TEXT, r REAL)");
  Exec(c,
       u"INSERT INTO t VALUES (5000000000, 'soon', 2456430.1041666665, x'41', 'abc'),"
       u" ('12abc', 1368801000, 1368801000, 12, x'00'),"
       u" (2.5, '2013-02-30 00:00:00', NULL, NULL, NULL)");
  auto t = Query(c, u"SELECT * FROM t");
  ASSERT_EQ(t->RowCount(), 3);
  EXPECT_EQ(t->GetData(0, 0), Variant::FromInt64(5000000000));      // beyond 32 bits keeps 64
  EXPECT_EQ(t->GetData(0, 1), Variant::FromUString(u"soon"));       // no date: stays text
  // Julian day 2456430.0 is noon of 2013-05-17; the fraction 0.1041666665 adds 2 h 30 min, giving
  // 14:30.
  const auto julian = t->GetData(0, 2).AsSQLTimeStamp();            // Julian day
  EXPECT_EQ((std::vector<int>{julian.Year, julian.Month, julian.Day, julian.Hour, julian.Minute}),
            (std::vector<int>{2013, 5, 17, 14, 30}));
  EXPECT_EQ(t->GetData(0, 3), Variant::FromAnsiString("A"));        // blob bytes
  EXPECT_EQ(t->GetData(0, 4), Variant::FromUString(u"abc"));
  EXPECT_EQ(t->GetData(1, 0), Variant::FromUString(u"12abc"));
  // 1368801000 s is 15842 days, which lands on 2013-05-17, plus 52200 s, which is 14:30, after
  // 1970-01-01.
  EXPECT_EQ(t->GetData(1, 1), Variant::FromDate(EncodeDate(2013, 5, 17) + EncodeTime(14, 30, 0, 0)));  // Unix seconds
  EXPECT_EQ(t->GetData(1, 3), Variant::FromUString(u"12"));         // TEXT affinity made it text
  EXPECT_EQ(t->GetData(2, 0), Variant::FromDouble(2.5));
  EXPECT_EQ(t->GetData(2, 1), Variant::FromUString(u"2013-02-30 00:00:00"));  // no such day
  EXPECT_TRUE(t->GetData(2, 2).IsNull());
}

// Columns with no declared type take their type from the storage class of the first row's value; a
// NULL there gives a wide string.
TEST_F(SQLiteTest, ExpressionsTakeTheStorageClassOfTheFirstRow) {
  auto c = Memory();
  auto t = Query(c, u"SELECT 2.5, 1, 'x', NULL, x'00FF', 1 + 1 AS two");
  const std::vector<TADDataType> types{dtDouble, dtInt64, dtWideString, dtWideString, dtBlob, dtInt64};
  for (size_t i = 0; i < types.size(); ++i) EXPECT_EQ(t->Column(int(i)).DataType, types[i]) << i;
  EXPECT_EQ(t->Column(5).Name, u"two");
  EXPECT_EQ(t->GetData(0, 1), Variant::FromInt64(1));
  EXPECT_TRUE(t->GetData(0, 3).IsNull());
  auto mixed = Query(c, u"SELECT NULL UNION ALL SELECT 3");
  // Later rows are still read by their own storage class: the 3 under a NULL first row comes back
  // as Int64.
  EXPECT_EQ(mixed->GetData(1, 0), Variant::FromInt64(3));
}

// Date and time parameters are bound as ISO text. A zero millisecond part is left out, SetAsDate
// writes only the date even of midnight + 0.5, and SetAsTime writes only the time.
TEST_F(SQLiteTest, DateTimeParametersGoAsIsoTextWithoutZeroMilliseconds) {
  auto c = Memory();
  const TDateTime midnight = EncodeDate(2013, 9, 30);
  auto t = Query(c, u"SELECT :a, :b, :c, :d, typeof(:a)", [&](TADParams& p) {
    p[0].SetAsDateTime(midnight);
    p[1].SetAsDateTime(midnight + EncodeTime(14, 5, 9, 250));
    p[2].SetAsDate(midnight + 0.5);
    p[3].SetAsTime(midnight + EncodeTime(1, 2, 3, 0));
  });
  EXPECT_EQ(t->GetData(0, 0), Variant::FromUString(u"2013-09-30 00:00:00"));
  EXPECT_EQ(t->GetData(0, 1), Variant::FromUString(u"2013-09-30 14:05:09.250"));
  EXPECT_EQ(t->GetData(0, 2), Variant::FromUString(u"2013-09-30"));
  EXPECT_EQ(t->GetData(0, 3), Variant::FromUString(u"01:02:03"));
  // typeof shows that the engine received text.
  EXPECT_EQ(t->GetData(0, 4), Variant::FromUString(u"text"));
}

TEST_F(SQLiteTest, ParametersOfEveryKindRoundTrip) {
  // An 8-bit string parameter holds its text in Windows-1252.
  const testsupport::TUserLocale western(testsupport::kWesternLocale);
  auto c = Memory();
  // Expression results have no declared type, so integers come back as Int64.
  auto t = Query(c, u"SELECT :i, :f, :s, :b, :n, :w, :i + 1", [&](TADParams& p) {
    p[0].SetAsInteger(-7);
    p[1].SetAsFloat(0.25);
    p[2].SetAsString(u"Grüße");
    p[3].SetAsBlob(std::string("\x00\x01", 2));
    p[4].SetValue(Variant::Null());
    p[5].SetDataType(ftWideString);
    p[5].SetAsString(u"Łódź ☃");
  });
  EXPECT_EQ(t->GetData(0, 0), Variant::FromInt64(-7));
  EXPECT_EQ(t->GetData(0, 1), Variant::FromDouble(0.25));
  EXPECT_EQ(t->GetData(0, 2), Variant::FromUString(u"Grüße"));
  EXPECT_EQ(t->GetData(0, 3), Variant::FromAnsiString(std::string("\x00\x01", 2)));
  EXPECT_TRUE(t->GetData(0, 4).IsNull());
  EXPECT_EQ(t->GetData(0, 5), Variant::FromUString(u"Łódź ☃"));
  EXPECT_EQ(t->GetData(0, 6), Variant::FromInt64(-6));  // a repeated name is one parameter
}

TEST_F(SQLiteTest, ExecuteCountsChangedRowsOnly) {
  auto c = Memory();
  Exec(c, u"CREATE TABLE t(x)");
  auto ins = c->CreateCommand();
  ins->SetCommandText(u"INSERT INTO t SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3");
  ins->Execute();
  EXPECT_EQ(ins->GetRowsAffected(), 3);
  auto sel = c->CreateCommand();
  sel->SetCommandText(u"SELECT * FROM t");
  sel->Execute();
  // A SELECT changes no rows, so Execute counts none.
  EXPECT_EQ(sel->GetRowsAffected(), 0);
  // An update run as a query gives no columns and no rows, and runs once.
  auto t = Query(c, u"UPDATE t SET x = x + 1");
  EXPECT_EQ(t->ColumnCount(), 0);
  // The sum 2 + 3 + 4 = 9 shows that the update ran exactly once on the rows 1, 2 and 3.
  EXPECT_EQ(Query(c, u"SELECT sum(x) FROM t")->GetData(0, 0), Variant::FromInt64(9));
}

TEST_F(SQLiteTest, ReopenedCommandReadsNewParameterValues) {
  auto c = Memory();
  auto cmd = c->CreateCommand();
  cmd->SetCommandText(u"SELECT :v * 2");
  // Each Open reads the parameter's current value: 1 gives 2, and 5 gives 10.
  for (int v : {1, 5}) {
    cmd->GetParams()[0].SetAsInteger(v);
    cmd->Open();
    TADDatSTable t;
    cmd->Define(t);
    cmd->Fetch(t);
    cmd->Close();
    EXPECT_EQ(t.GetData(0, 0), Variant::FromInt64(v * 2));
  }
}

// A query reads the database file through a memory map and keeps the
// engine's temporary storage in memory for as long as it runs; afterwards
// the connection has its own settings back, unless the statement set one
// itself, and its temporary tables stay. ("PRAGMA mmap_size" reads the
// setting when it is prepared.)
TEST_F(SQLiteTest, QueryGivesTheConnectionItsStorageSettingsBack) {
  const struct {
    const char* Name;
    const char16_t* Setting;  // made before the query, not as a query
    const char16_t* Query;
    bool Fails;
    int64_t MmapAfter;
    int64_t TempStoreAfter;
  } cases[] = {
      {"default", nullptr, u"SELECT * FROM t ORDER BY x", false, 0, 0},
      {"settings of the connection", u"PRAGMA mmap_size=4096; PRAGMA temp_store=1", u"SELECT * FROM t", false, 4096, 1},
      {"a query that fails", u"PRAGMA mmap_size=4096", u"SELECT abs(-9223372036854775807 - 1) FROM t", true, 4096, 0},
      {"set by the statement", nullptr, u"PRAGMA mmap_size=8192", false, 8192, 0},
      {"a temporary table", u"CREATE TEMP TABLE kept(y)", u"SELECT * FROM t ORDER BY x", false, 0, 0},
  };
  // Each case uses its own database file named after the case, so settings do not carry over
  // between cases.
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    auto c = Connect(u"DriverID=SQLite;Database=" + Path((std::string(k.Name) + ".db").c_str()));
    Exec(c, u"CREATE TABLE t(x)");
    Exec(c, u"INSERT INTO t VALUES (2), (1)");
    if (k.Setting) {
      const UnicodeString settings = k.Setting;
      // Runs the setting statements one at a time, split at "; ". When no separator is left, find
      // returns npos, min turns it into the end, and from moves past the end, which ends the loop.
      for (size_t from = 0; from < settings.size();) {
        const size_t to = std::min(settings.find(u"; ", from), settings.size());
        Exec(c, settings.substr(from, to - from));
        from = to + 2;
      }
    }
    // SQLite raises an integer overflow for abs of the smallest 64-bit integer, so this query
    // fails, yet the connection's settings must still come back.
    if (k.Fails) EXPECT_THROW(Query(c, k.Query), EADDBEngineException);
    else Query(c, k.Query);
    EXPECT_EQ(Query(c, u"PRAGMA mmap_size")->GetData(0, 0).AsInt64(), k.MmapAfter);
    EXPECT_EQ(Query(c, u"PRAGMA temp_store")->GetData(0, 0).AsInt64(), k.TempStoreAfter);
    // Only the temporary-table case leaves a table in sqlite_temp_master.
    EXPECT_EQ(Query(c, u"SELECT count(*) FROM sqlite_temp_master")->GetData(0, 0).AsInt64(),
              k.Setting && UnicodeString(k.Setting).starts_with(u"CREATE TEMP") ? 1 : 0);
  }
}

// The storage of a query on the engine's handle: mapped as far as the
// engine allows and temporary storage in memory while the query runs, the
// settings as they were afterwards, unless changed meanwhile.
TEST_F(SQLiteTest, StorageOfAQueryOnTheEnginesHandle) {
  const struct {
    const char* Name;
    int64_t Setting;            // before the query
    const char* DuringQuery;    // what the statement does meanwhile
    int64_t After;
  } cases[] = {
      {"default", 0, nullptr, 0},
      {"a setting of the connection", 4096, nullptr, 4096},
      {"set by the statement", 0, "PRAGMA mmap_size=8192", 8192},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.Name);
    // Each case opens raw.db again and sets mmap_size itself, so it does not depend on the case
    // before.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2((dir / "raw.db").c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
              SQLITE_OK);
    // DbPtr holds the handle for the rest of the iteration.
    sqlite::DbPtr owned(db);
    ASSERT_EQ(sqlite3_exec(db, ("PRAGMA mmap_size=" + std::to_string(k.Setting)).c_str(), nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite::TQueryStorage storage;
    storage.Begin(db);
    // Begin raises mmap_size above the setting and sets temp_store to 2, memory, for the query.
    EXPECT_GT(sqlite::MmapSize(db), k.Setting);
    EXPECT_EQ(sqlite::PragmaValue(db, "PRAGMA temp_store"), 2);
    if (k.DuringQuery) {
      ASSERT_EQ(sqlite3_exec(db, k.DuringQuery, nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // End restores the earlier mmap_size unless the statement changed it, and temp_store goes back
    // to 0.
    storage.End(db);
    EXPECT_EQ(sqlite::MmapSize(db), k.After);
    EXPECT_EQ(sqlite::PragmaValue(db, "PRAGMA temp_store"), 0);
  }
}

}  // namespace
