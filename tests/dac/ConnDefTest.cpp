/*
 * Tests that connection strings parse into ordered key/value pairs and that opening a connection
 * refuses bad strings before anything connects. ParseConnectionString is checked directly against
 * a table of texts and the pairs they must give. The ConnectionRefusal fixture activates the
 * driver manager, registers the ODBC driver and the SQLite, PG and MSSQL links, and opens each
 * string through CreateConnection. It keeps only the class and message of the exception that
 * results. Its cases check two things: a NUL in any key or value is refused with our own
 * EADException, and no refusal message shows the password or the advanced options.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "ADConnDef.h"
#include "ADError.h"
#include "UserFileFixtures.h"
#include "TestServer.h"
#include "mssql/ADPhysMSSQL.h"
#include "pg/ADPhysPG.h"
#include "sqlite/ADPhysSQLite.h"

namespace {

using namespace std::string_literals;

struct ParseCase {
  const char* text;
  // Compared index by index with Items(), so a key given twice must appear once, with its first
  // spelling and its last value.
  std::vector<std::pair<const char*, const char*>> expected;  // in order
  // Makes gtest print a case as its input text in test names and failures.
  friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.text; }
};

class ConnectionStringParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ConnectionStringParse, GivesThePairs) {
  const auto& c = GetParam();
  const auto params = ParseConnectionString(U(c.text));
  // ASSERT rather than EXPECT, so the loop below never indexes past Items() when the counts
  // differ.
  ASSERT_EQ(params.Count(), static_cast<int>(c.expected.size())) << c.text;
  for (size_t i = 0; i < c.expected.size(); ++i) {
    EXPECT_EQ(params.Items()[i].first, U(c.expected[i].first)) << c.text;
    EXPECT_EQ(params.Items()[i].second, U(c.expected[i].second)) << c.text;
  }
}

// A bare value after a pair becomes Database. Spaces around keys and values are trimmed and empty
// segments are dropped. Double quotes keep ";" and padding. Inside braces "}}" stands for one "}",
// so "{x}}y;z}" gives "x}y;z". Only the first "=" splits a pair. "database=x;DATABASE=y" keeps
// "database" with "y". An empty value stays "".
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionStringParse,
    ::testing::Values(
        ParseCase{"DriverID=SQLite;Database=/tmp/a.db", {{"DriverID", "SQLite"}, {"Database", "/tmp/a.db"}}},
        ParseCase{"DriverID=SQLite;/tmp/a.db", {{"DriverID", "SQLite"}, {"Database", "/tmp/a.db"}}},
        ParseCase{" DriverID = PG ; Server = h ;; ", {{"DriverID", "PG"}, {"Server", "h"}}},
        ParseCase{"Password=\"a;b\";User_Name=u", {{"Password", "a;b"}, {"User_Name", "u"}}},
        ParseCase{"Password={x}}y;z};DriverID=PG", {{"Password", "x}y;z"}, {"DriverID", "PG"}}},
        ParseCase{"Password=\" padded \"", {{"Password", " padded "}}},
        // A quote that does not close before ";" is ordinary text.
        ParseCase{"Password=\"ab;c", {{"Password", "\"ab"}, {"Database", "c"}}},
        ParseCase{"Server=a=b", {{"Server", "a=b"}}},
        ParseCase{"database=x;DATABASE=y", {{"database", "y"}}},
        ParseCase{"Database=;DriverID=SQLite", {{"Database", ""}, {"DriverID", "SQLite"}}}));

TEST(ConnectionDef, KeysIgnoreCaseOfAsciiLettersOnly) {
  auto params = ParseConnectionString(u"driverid=SQLite");
  EXPECT_EQ(params.DriverID(), u"SQLite");
  EXPECT_TRUE(params.HasValue(u"DRIVERID"));
  // Only A to Z fold, so the umlaut pair differs while the digits and "_" must match exactly.
  EXPECT_FALSE(SameTextAZ(u"Ä", u"ä"));
  EXPECT_TRUE(SameTextAZ(u"Station_1", u"sTATION_1"));
  // Setting under another case replaces the value in place; the key keeps the spelling it was
  // parsed with.
  params.SetValue(u"DRIVERID", u"PG");
  EXPECT_EQ(params.Items()[0].first, u"driverid");
  EXPECT_EQ(params.DriverID(), u"PG");
}

// Without "=" the text is taken as the name of a stored definition, and the empty string does not
// count as pairs either.
TEST(ConnectionDef, AStringWithoutEqualsSignNamesADefinition) {
  EXPECT_FALSE(IsConnectionStringWithPairs(u""));
  EXPECT_FALSE(IsConnectionStringWithPairs(u"MyPlayout"));
  EXPECT_TRUE(IsConnectionStringWithPairs(u"DriverID=SQLite"));
}

}  // namespace

namespace {

// The class and the message of what opening a connection from the string
// raises, through the driver manager and the real drivers.
struct TRefusal {
  // Holds "<no exception>" when the open succeeded.
  std::string ClassName;
  std::u16string Message;
};

class ConnectionRefusal : public ::testing::Test {
 protected:
  void SetUp() override {
    // The manager is activated before any CreateConnection in the tests.
    ADPhysManager()->Activate();
    // PostgreSQL's ODBC driver under the SQL Server driver's name, so that
    // an MSSQL string that got past our checks would really connect.
    testsupport::InstallSqlServerOverPsqlodbc();
  }

  // Builds the connection through the manager and opens it. Any Exception becomes its class name
  // and message. A string that opens returns a class name no expectation accepts, so the case
  // fails visibly.
  static TRefusal Open(const UnicodeString& aConnectionString) {
    try {
      IPtr<IADPhysConnection> connection = ADPhysManager()->CreateConnection(aConnectionString, true);
      connection->Open();
    } catch (const Exception& e) {
      return {e.ClassName(), e.Message()};
    }
    return {"<no exception>", {}};
  }

  // Coordinates of the test server (or of none: the strings are refused
  // before anything connects).
  static UnicodeString Pg() {
    // Host, port and user come from the test environment, so a string that passed our checks could
    // reach the running server.
    return u"Server=" + testsupport::PgHost() + u";Port=" + testsupport::PgPort() + u";User_Name=" +
           testsupport::PgUser() + u";Database=postgres";
  }
  // Here the port travels inside the quoted ODBCAdvanced value, not as a pair of its own.
  static UnicodeString Odbc() {
    return u"Server=" + testsupport::PgHost() + u";User_Name=" + testsupport::PgUser() +
           u";Database=postgres;ODBCAdvanced=\"Port=" + testsupport::PgPort() + u"\"";
  }

  TADPhysSQLiteDriverLink fSQLite;
  TADPhysPgDriverLink fPg;
  TADPhysMSSQLDriverLink fMSSQL;
};

// A NUL would cut the text the client libraries get: the part before it
// names a server or a file that works, so without the check each of these
// would connect somewhere else than written.
TEST_F(ConnectionRefusal, NulInAKeyOrAValueIsRefusedBeforeAnyConnection) {
  // The file named before each NUL, inside a temporary folder; the checks below require it never
  // to exist.
  const userfiles::TTempDir dir;
  const std::string path = dir / "playout.db";
  const UnicodeString file = U(path);
  // The strings holding \0 use the s suffix so the NUL stays inside a std::u16string; a plain
  // literal would end at it. Expected messages show a NUL in a key as the two characters \0.
  const struct {
    const char* Name;
    UnicodeString ConnectionString;
    std::u16string Expected;
  } cases[] = {
      {"SQLite value", u"DriverID=SQLite;Database=" + file + u"\0.other"s,
       u"Invalid connection string: the value of \"Database\" holds a NUL character"},
      {"SQLite value without a key", u"DriverID=SQLite;" + file + u"\0.other"s,
       u"Invalid connection string: the value of \"Database\" holds a NUL character"},
      {"SQLite key", u"DriverID=SQLite;Database=" + file + u";Open\0Mode=ReadOnly"s,
       u"Invalid connection string: the key \"Open\\0Mode\" holds a NUL character"},
      {"SQLite driver id", u"DriverID=SQLite\0PG;Database="s + file,
       u"Invalid connection string: the value of \"DriverID\" holds a NUL character"},
      {"PG value", u"DriverID=PG;" + Pg() + u";Server=" + testsupport::PgHost() + u"\0.elsewhere"s,
       u"Invalid connection string: the value of \"Server\" holds a NUL character"},
      {"PG key", u"DriverID=PG;" + Pg() + u";\0Server=elsewhere"s,
       u"Invalid connection string: the key \"\\0Server\" holds a NUL character"},
      {"PG advanced options", u"DriverID=PG;" + Pg() + u";PGAdvanced=sslmode=disable\0 host=elsewhere"s,
       u"Invalid connection string: the value of \"PGAdvanced\" holds a NUL character"},
      {"MSSQL value", u"DriverID=MSSQL;" + Odbc() + u";Server=" + testsupport::PgHost() + u"\0.elsewhere"s,
       u"Invalid connection string: the value of \"Server\" holds a NUL character"},
      {"MSSQL key", u"DriverID=MSSQL;" + Odbc() + u";Serv\0er=elsewhere"s,
       u"Invalid connection string: the key \"Serv\\0er\" holds a NUL character"},
      {"MSSQL quoted value", u"DriverID=MSSQL;" + Odbc() + u";Database=\"postgres\0;x\""s,
       u"Invalid connection string: the value of \"Database\" holds a NUL character"},
      {"value of an empty key", u"DriverID=SQLite;Database=" + file + u";=\0"s,
       u"Invalid connection string: a value without a key holds a NUL character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TRefusal refusal = Open(c.ConnectionString);
    EXPECT_EQ(refusal.ClassName, "EADException");  // ours, not the database's
    EXPECT_EQ(refusal.Message, c.Expected);
    // Zeroed for stat, whose result alone is checked.
    struct stat st {};
    // The unlink after it removes the file if a case did create it, so the next case starts
    // without it.
    EXPECT_NE(::stat(path.c_str(), &st), 0) << "the file before the NUL was created";
    ::unlink(path.c_str());
  }
}

// Password and the advanced options may hold secrets: no message of our
// own shows any part of them. Each string fails in our own code.
TEST_F(ConnectionRefusal, OwnMessagesShowNothingOfPasswordOrAdvancedOptions) {
  // Every case carries the same marker secret in Password, PGAdvanced or ODBCAdvanced. Messages
  // may quote other bad values, such as "x", "Bogus" or "-1", but never these.
  const struct {
    const char* Name;
    UnicodeString ConnectionString;
    std::u16string Expected;
  } cases[] = {
      {"PG advanced without \"=\"", u"DriverID=PG;Password=Geheim-7731;PGAdvanced=Geheim-7731",
       u"Invalid PGAdvanced: the PostgreSQL client library does not take it as a list of keyword=value options (an "
       u"unknown keyword, a missing \"=\" or an unclosed quote)"},
      {"PG advanced, unknown keyword", u"DriverID=PG;PGAdvanced=Geheim-7731=1",
       u"Invalid PGAdvanced: the PostgreSQL client library does not take it as a list of keyword=value options (an "
       u"unknown keyword, a missing \"=\" or an unclosed quote)"},
      {"PG advanced, unclosed quote", u"DriverID=PG;PGAdvanced=\"password='Geheim-7731\"",
       u"Invalid PGAdvanced: the PostgreSQL client library does not take it as a list of keyword=value options (an "
       u"unknown keyword, a missing \"=\" or an unclosed quote)"},
      {"PG advanced, trailing word", u"DriverID=PG;PGAdvanced=password=Geheim-7731 Geheim-7731",
       u"Invalid PGAdvanced: the PostgreSQL client library does not take it as a list of keyword=value options (an "
       u"unknown keyword, a missing \"=\" or an unclosed quote)"},
      {"NUL in the password", u"DriverID=PG;Password=Geheim-7731\0"s,
       u"Invalid connection string: the value of \"Password\" holds a NUL character"},
      {"NUL in PG advanced", u"DriverID=PG;PGAdvanced=password=Geheim-7731\0"s,
       u"Invalid connection string: the value of \"PGAdvanced\" holds a NUL character"},
      {"NUL in ODBC advanced", u"DriverID=MSSQL;ODBCAdvanced=\"PWD=Geheim-7731\0\""s,
       u"Invalid connection string: the value of \"ODBCAdvanced\" holds a NUL character"},
      {"MSSQL login timeout", u"DriverID=MSSQL;Password=Geheim-7731;ODBCAdvanced=PWD=Geheim-7731;LoginTimeout=x",
       u"Invalid LoginTimeout \"x\": give seconds as a whole number"},
      {"SQLite open mode", u"DriverID=SQLite;Password=Geheim-7731;OpenMode=Bogus",
       u"Invalid OpenMode \"Bogus\": use CreateUTF8, CreateUTF16, ReadWrite or ReadOnly"},
      {"SQLite busy timeout", u"DriverID=SQLite;Password=Geheim-7731;BusyTimeout=-1",
       u"Invalid BusyTimeout \"-1\": give milliseconds as a whole number"},
      {"unknown driver", u"DriverID=Oracle;Password=Geheim-7731;PGAdvanced=Geheim-7731",
       u"Driver \"Oracle\" is not registered"},
      {"no driver", u"Password=Geheim-7731;ODBCAdvanced=PWD=Geheim-7731",
       u"The connection definition has no DriverID"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TRefusal refusal = Open(c.ConnectionString);
    EXPECT_EQ(refusal.ClassName, "EADException");
    EXPECT_EQ(refusal.Message, c.Expected);
    // Searches for the digits alone, so even a partial echo of the secret fails the case.
    EXPECT_EQ(refusal.Message.find(u"7731"), std::u16string::npos) << "the message shows the secret";
  }
}

}  // namespace
