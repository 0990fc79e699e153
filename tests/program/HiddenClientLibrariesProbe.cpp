// Run by hidden-client-libraries.sh where libpq.so.5 and libodbc.so.2 cannot
// be loaded (both covered by /dev/null): an export from SQLite still works,
// and a PG and an MSSQL connection each fail naming the missing library.
// Outside that setting these cases fail, so ctest does not run this program
// by itself.
#include <gtest/gtest.h>

#include "ExportRun.h"
#include "PlayoutDatabase.h"
#include "SimpleSQLInterface.h"
#include "TempDir.h"
#include "UserLocale.h"

namespace {

using namespace testsupport;

class DriverLinks : public ::testing::Environment {
 public:
  void SetUp() override { InitializeDriverLinks(); }
  void TearDown() override { FinalizeDriverLinks(); }
};
[[maybe_unused]] auto* const kDriverLinks = ::testing::AddGlobalTestEnvironment(new DriverLinks);

struct SilentBoxes : IMessageBoxes {
  void ShowMessage(const UnicodeString&, const UnicodeString& text) override { ADD_FAILURE() << Utf16ToUtf8(text); }
  void ShowError(const UnicodeString&, const UnicodeString& text) override { ADD_FAILURE() << Utf16ToUtf8(text); }
  void ShowReport(const UnicodeString&, const TStringList&) override {}
};

TEST(HiddenClientLibraries, AnExportFromSQLiteStillWorks) {
  const TTempDir dir("tramovix-hidden");
  const UnicodeString database = U(dir / "playout.db");
  {
    auto conn = CreateSQLConnection(u"DriverID=SQLite;Database=" + database);
    for (const PlayoutTable& table : PlayoutSchema()) conn->PrepareStatement(table.Create)->ExecuteUpdatePrepared();
    const char* const script[] = {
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
  const TUserLocale western(kWesternLocale);  // the file in Windows-1252
  RunExport(request, boxes, u"Tramovix", dir / "output.txt");
  // The report line as the layout puts it together (the label code, longer
  // than its field, shifts the rest by three).
  const std::string expected =
      "ABC    XYZ       160520131                 0000010000004004SCHREI NACH LIEBE                       "
      "FARIN URLAUB                                                                                          00405"
      "      LC 01234HOT ACTION RECORDS                     DEA349300123DIE \xC4RZTE              235959000359\r\n";
  EXPECT_EQ(ReadBytes(dir / "output.txt"), expected);
}

TEST(HiddenClientLibraries, PgAndMSSQLConnectionsNameTheMissingLibrary) {
  const std::pair<const char16_t*, const char*> cases[] = {
      {u"DriverID=PG;Server=127.0.0.1;Database=postgres", "libpq.so.5"},
      {u"DriverID=MSSQL;Server=127.0.0.1;Database=master", "libodbc.so.2"},
  };
  for (const auto& [connection, library] : cases) {
    SCOPED_TRACE(library);
    try {
      CreateSQLConnection(connection);
      ADD_FAILURE() << "connected";
    } catch (const EADException& e) {
      const std::string m = e.what();
      const std::string head = "Cannot load vendor library [" + std::string(library) + "]: ";
      EXPECT_EQ(m.rfind(head, 0), 0u) << m;
      EXPECT_GT(m.size(), head.size()) << "no reason given: " << m;
    }
  }
}

}  // namespace
