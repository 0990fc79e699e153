// Run by hidden-client-libraries.sh where libpq.so.5 and libodbc.so.2 cannot
// be loaded (both covered by /dev/null): an export from SQLite still works,
// and a PG and an MSSQL connection each fail naming the missing library.
// Outside that setting these cases fail, so ctest does not run this program
// by itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "CodePage.h"
#include "ExportRun.h"
#include "SimpleSQLInterface.h"

namespace {

namespace fs = std::filesystem;

// A global environment initializes the driver links once before any test and finalizes them after
// the last one.
class DriverLinks : public ::testing::Environment {
 public:
  void SetUp() override { InitializeDriverLinks(); }
  void TearDown() override { FinalizeDriverLinks(); }
};
// The pointer is never used; the variable exists so that registration happens during static
// initialization, before RUN_ALL_TESTS. GoogleTest takes ownership of the environment.
[[maybe_unused]] auto* const kDriverLinks = ::testing::AddGlobalTestEnvironment(new DriverLinks);

// Any message or error the export shows becomes a test failure carrying its text, while reports
// are ignored.
struct SilentBoxes : IMessageBoxes {
  void ShowMessage(const UnicodeString&, const UnicodeString& text) override { ADD_FAILURE() << Utf16ToUtf8(text); }
  void ShowError(const UnicodeString&, const UnicodeString& text) override { ADD_FAILURE() << Utf16ToUtf8(text); }
  void ShowReport(const UnicodeString&, const TStringList&) override {}
};

// The file is read in binary mode so that "\r\n" line ends and code-page bytes come back
// untouched.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(HiddenClientLibraries, AnExportFromSQLiteStillWorks) {
  // mkdtemp replaces the trailing XXXXXX in place, so the string's own buffer becomes the new
  // directory's name.
  std::string pattern = (fs::temp_directory_path() / "tramovix-hidden-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  const UnicodeString database = U((dir / "playout.db").string());
  {
    // The connection goes out of scope at the end of this block, before the export opens the same
    // database file.
    auto conn = CreateSQLConnection(u"DriverID=SQLite;Database=" + database);
    // The script sets up the smallest database the export reads: a schema version, one item with
    // its attributes and one playlist entry.
    const char* const script[] = {
        "CREATE TABLE config (name VARCHAR(64), value VARCHAR(255))",
        "CREATE TABLE items (idx INTEGER PRIMARY KEY, artist VARCHAR(255), title VARCHAR(255), duration DOUBLE)",
        "CREATE TABLE item_attributes (item INTEGER, name VARCHAR(64), value VARCHAR(255))",
        "CREATE TABLE playlistlog (id INTEGER PRIMARY KEY, station INTEGER, starttime TIMESTAMP, item INTEGER, "
        "duration DOUBLE)",
        "INSERT INTO config VALUES ('schemaversion', '20')",
        "INSERT INTO items VALUES (1, 'Die Ärzte', 'Schrei nach Liebe', 245.5)",
        "INSERT INTO item_attributes VALUES (1, 'Komponist', 'Farin Urlaub'), (1, 'Labelcode', 'LC 01234'), "
        "(1, 'Label', 'Hot Action Records'), (1, 'ISRC', 'DEA349300123')",
        "INSERT INTO playlistlog VALUES (1, 1, '2013-05-16 23:59:59', 1, 240)",
    };
    for (const char* sql : script) conn->PrepareStatement(U(sql))->ExecuteUpdatePrepared();
  }
  TExportRequest request;
  request.ConnectionString = u"DriverID=SQLite;Database=" + database;
  request.SNDMELD = u"abc";
  request.SENDER = u"xyz";
  SilentBoxes boxes;
  RunExport(request, boxes, u"Tramovix", (dir / "output.txt").string());
  // The report line as the layout puts it together (the label code, longer
  // than its field, shifts the rest by three).
  const UnicodeString expected =
      u"ABC    XYZ       160520131                 0000010000004004SCHREI NACH LIEBE                       "
      u"FARIN URLAUB                                                                                          00405"
      u"      LC 01234HOT ACTION RECORDS                     DEA349300123DIE ÄRZTE              235959000359\r\n";
  // The expected line goes through UnicodeToAnsi, so "Ä" is compared in the ANSI code page's
  // encoding rather than as UTF-8.
  EXPECT_EQ(ReadFile(dir / "output.txt"), UnicodeToAnsi(expected));
  // EXPECT failures do not return early, so the directory is still removed after a mismatch.
  fs::remove_all(dir);
}

TEST(HiddenClientLibraries, PgAndMSSQLConnectionsNameTheMissingLibrary) {
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"DriverID=PG;Server=127.0.0.1;Database=postgres", "libpq.so.5"},
      {u"DriverID=MSSQL;Server=127.0.0.1;Database=master", "libodbc.so.2"},
  };
  for (const auto& [connection, library] : cases) {
    SCOPED_TRACE(library);
    // Reaching ADD_FAILURE means a connection was made even though the library should be hidden.
    try {
      CreateSQLConnection(connection);
      ADD_FAILURE() << "connected";
    } catch (const EADException& e) {
      const std::string m = e.what();
      const std::string head = "Cannot load vendor library [" + std::string(library) + "]: ";
      // rfind(head, 0) == 0 holds only when the message starts with head. The next check demands
      // text after head, which is the loader's reason.
      EXPECT_EQ(m.rfind(head, 0), 0u) << m;
      EXPECT_GT(m.size(), head.size()) << "no reason given: " << m;
    }
  }
}

}  // namespace
