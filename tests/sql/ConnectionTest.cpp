// Connections from connection strings, and the end of a connection.
#include "ADPhysBase.h"
#include "FakeDriver.h"
#include "SimpleSQL.h"
#include "SqlTestSupport.h"

namespace {

using sqltest::MessageOf;
namespace fs = std::filesystem;

// Fixture from TempDirTest, whose Path builds file names inside the temporary directory dir, so
// every database file of a test lands there.
class ConnectionTest : public sqltest::TempDirTest {};

// Returns the first column of the first row, or -1 when the query yields no row, so a real count
// of 0 stays distinct from an empty result.
int Count(const IPtr<ISQLConnection>& c, const char16_t* sql) {
  auto rs = c->PrepareStatement(sql)->ExecuteQueryPrepared();
  return rs->Next() ? rs->GetInt(1) : -1;
}

TEST_F(ConnectionTest, SQLiteWithoutDatabaseIsPrivateAndEmpty) {
  auto a = CreateSQLConnection(u"DriverID=SQLite");
  a->PrepareStatement(u"CREATE TABLE t(x)")->ExecuteUpdatePrepared();
  // Without a Database key each connection opens its own empty database, so the table made through
  // a is not visible through b.
  auto b = CreateSQLConnection(u"DriverID=SQLite");  // second connection, second activation
  EXPECT_EQ(MessageOf([&] { b->PrepareStatement(u"SELECT * FROM t")->ExecuteQueryPrepared(); }),
            u"no such table: t");
  EXPECT_TRUE(b->PingServer());
}

TEST_F(ConnectionTest, FileIsCreatedAndBarePathTokenIsTheDatabase) {
  const auto file = Path("playout.db");
  // A read-only open of a missing file fails and must not create the file, which the next check
  // confirms.
  EXPECT_EQ(MessageOf([&] { CreateSQLConnection(u"DriverID=SQLite;OpenMode=ReadOnly;Database=" + file); }),
            u"unable to open database file");
  EXPECT_FALSE(fs::exists(dir / "playout.db"));
  {
    auto c = CreateSQLConnection(u"DriverID=SQLite;Database=" + file);
    sqltest::RunScript(c, "CREATE TABLE t(x); INSERT INTO t VALUES (1);");
  }
  EXPECT_TRUE(fs::exists(dir / "playout.db"));
  // Three spellings of the same database: a bare token as the file, DriverID key and value in
  // another case with an earlier bare token that the file replaces, and a quoted Database value in
  // read-only mode; each must see the one row.
  for (const std::u16string& text : {u"DriverID=SQLite;" + file, u"sqlite;DRIVERID=sqlite;" + file,
                                    u"DriverID=SQLite;OpenMode=ReadOnly;Database=\"" + file + u"\""}) {
    // (a later bare token replaces an earlier one: the last is the file)
    EXPECT_EQ(Count(CreateSQLConnection(text), u"SELECT count(*) FROM t"), 1) << Utf16ToUtf8(text);
  }
}

TEST_F(ConnectionTest, UnknownDriversAndDefinitionNamesFailClearly) {
  // The message names only the driver; the password given in the same string does not appear in
  // it.
  EXPECT_EQ(MessageOf([] { CreateSQLConnection(u"DriverID=Oracle;User_Name=u;Password=geheim"); }),
            u"Driver \"Oracle\" is not registered");
  EXPECT_EQ(MessageOf([] { CreateSQLConnection(u"Playout"); }), u"Connection definition \"Playout\" is not found");
  // Even empty text is looked up as a definition name rather than rejected as a malformed string.
  EXPECT_EQ(MessageOf([] { CreateSQLConnection(u""); }), u"Connection definition \"\" is not found");
  // Key-value text without DriverID fails with its own message instead of a definition lookup.
  EXPECT_EQ(MessageOf([] { CreateSQLConnection(u"Database=x;Password=geheim"); }),
            u"The connection definition has no DriverID");
}

TEST_F(ConnectionTest, TheThreeDriversAreThereOnlyWhileTheirLinksAre) {
  // The links of this program's start, freed here and made again at the end.
  struct TLinksFreed {
    TLinksFreed() { FinalizeDriverLinks(); }
    ~TLinksFreed() { InitializeDriverLinks(); }
  };
  {
    const TLinksFreed freed;
    for (const char16_t* id : {u"SQLite", u"PG", u"MSSQL"})
      EXPECT_EQ(MessageOf([&] { CreateSQLConnection(u"DriverID=" + UnicodeString(id) + u";Password=geheim"); }),
                u"Driver \"" + UnicodeString(id) + u"\" is not registered");
  }
  // Once the guard's scope has ended, all three drivers are registered again and a new connection
  // works.
  for (const char16_t* id : {u"SQLite", u"PG", u"MSSQL"}) EXPECT_TRUE(ADPhysManager()->IsDriverRegistered(id)) << Utf16ToUtf8(id);
  EXPECT_TRUE(CreateSQLConnection(u"DriverID=SQLite")->PingServer());
}

TEST_F(ConnectionTest, EmptyStatementFailsAtItsFirstRunAndStatementsAreIndependent) {
  auto c = CreateSQLConnection(u"DriverID=SQLite");
  // Preparing empty text succeeds; the error appears only when the statement is run, for queries
  // and updates alike.
  auto empty = c->PrepareStatement(u"");
  EXPECT_EQ(MessageOf([&] { empty->ExecuteQueryPrepared(); }), u"Command text must not be empty");
  EXPECT_EQ(MessageOf([&] { empty->ExecuteUpdatePrepared(); }), u"Command text must not be empty");
  // Two statements on the same text keep separate parameters: one holds 1 and two holds 2, so
  // 1*10+2 gives 12, whereas shared or swapped values would give 22, 11 or 21.
  auto one = c->PrepareStatement(u"SELECT :v");
  auto two = c->PrepareStatement(u"SELECT :v");
  one->SetInt(1, 1);
  two->SetInt(1, 2);
  auto r1 = one->ExecuteQueryPrepared();
  auto r2 = two->ExecuteQueryPrepared();
  ASSERT_TRUE(r1->Next() && r2->Next());
  EXPECT_EQ(r1->GetInt(1) * 10 + r2->GetInt(1), 12);
}

TEST_F(ConnectionTest, TransactionsCommitAndRollBack) {
  const auto file = Path("tx.db");
  auto c = CreateSQLConnection(u"DriverID=SQLite;Database=" + file);
  sqltest::RunScript(c, "CREATE TABLE t(x);");
  c->BeginTransaction();
  c->PrepareStatement(u"INSERT INTO t VALUES (1)")->ExecuteUpdatePrepared();
  // The rolled-back insert leaves the table empty, so the count is 0 rather than the -1 of no row.
  c->RollbackTransaction();
  EXPECT_EQ(Count(c, u"SELECT count(*) FROM t"), 0);
  c->BeginTransaction();
  c->PrepareStatement(u"INSERT INTO t VALUES (1)")->ExecuteUpdatePrepared();
  c->CommitTransaction();
  c->BeginTransaction();
  c->PrepareStatement(u"INSERT INTO t VALUES (2)")->ExecuteUpdatePrepared();
  // Releasing the connection inside an open transaction discards the insert of 2, so a fresh
  // connection counts only the committed row.
  c = nullptr;  // ends inside a transaction: nothing of it stays
  EXPECT_EQ(Count(CreateSQLConnection(u"DriverID=SQLite;Database=" + file), u"SELECT count(*) FROM t"), 1);
}

TEST_F(ConnectionTest, ReleaseEndsTheTransactionBeforeTheConnection) {
  FakeLog log;
  // Registers a driver named Fake for this scope that writes each call it receives into log.
  FakeDriverLink link(u"Fake", log);
  auto c = CreateSQLConnection(u"DriverID=Fake");
  c->BeginTransaction();
  auto st = c->PrepareStatement(u"SELECT 1");
  st = nullptr;
  c = nullptr;
  // The released statement is destroyed first; releasing the connection rolls back the open
  // transaction before the connection object is destroyed.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"connect", "begin", "~command", "rollback", "~connection"}));
}

TEST_F(ConnectionTest, FailedOpenLeavesNothingOpen) {
  FakeLog log;
  FakeDriverLink link(u"Fake", log);
  IPtr<ISQLConnection> c;
  // Fail=1 makes the fake driver refuse the connect; the call throws with the driver's message, c
  // stays null, and the half-made connection is destroyed at once.
  EXPECT_EQ(MessageOf([&] { c = CreateSQLConnection(u"DriverID=Fake;Fail=1"); }), u"refused");
  EXPECT_FALSE(c);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"connect", "~connection"}));
}

TEST_F(ConnectionTest, AnswersForItsInterfaceOnly) {
  auto c = CreateSQLConnection(u"DriverID=SQLite");
  EXPECT_TRUE(Supports<ISQLConnection>(c));
  EXPECT_FALSE(Supports<ISQLResultSet>(c));
  auto st = c->PrepareStatement(u"SELECT 1");
  EXPECT_TRUE(Supports<ISQLPreparedStatement>(st));
  EXPECT_FALSE(Supports<ISQLConnection>(st));
}

}  // namespace
