// The export run on a small SQLite playout database: when the report file
// appears, what the report box reads, and a run that runs out of memory.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ExceptionMessage.h"
#include "ExportRun.h"
#include "Memory.h"
#include "PlayoutDatabase.h"
#include "SimpleSQLInterface.h"
#include "UserFileFixtures.h"

namespace {

using userfiles::Entries;
using userfiles::ReadBytes;
using userfiles::WriteBytes;

// Two plays: a title the code page holds and one it does not.
std::string MakeDatabase(const std::string& dir) {
  const std::string path = dir + "/playout.db";
  auto c = CreateSQLConnection(U("DriverID=SQLite;Database=" + path));
  for (const auto& table : testsupport::PlayoutSchema()) c->PrepareStatement(table.Create)->ExecuteUpdatePrepared();
  for (const char16_t* sql :
       {u"INSERT INTO config VALUES ('schemaversion', '20')",
        u"INSERT INTO items VALUES (1, 'Ärzte', 'Grüße', 185), (2, 'Tanaka', '日本の歌', 200)",
        u"INSERT INTO playlistlog VALUES (1, 1, '2013-09-30 10:00:00', 1, 179.9),"
        u" (2, 1, '2013-09-30 11:00:00', 2, 60)"})
    c->PrepareStatement(sql)->ExecuteUpdatePrepared();
  return path;
}

// Looks at the directory, the output file and the report's lines while the
// report box is shown.
class TLookingBoxes final : public IMessageBoxes {
 public:
  std::function<void(const TStringList&)> OnReport;
  int Reports = 0;
  void ShowMessage(const UnicodeString&, const UnicodeString&) override {}
  void ShowError(const UnicodeString&, const UnicodeString&) override {}
  void ShowReport(const UnicodeString&, const TStringList& report) override {
    ++Reports;
    if (OnReport) OnReport(report);
  }
};

class ExportRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitializeDriverLinks();
    fRequest.ConnectionString = U("DriverID=SQLite;OpenMode=ReadOnly;Database=" + MakeDatabase(fDb.Path()));
    fRequest.SNDMELD = u"ABC";
    fRequest.SENDER = u"XYZ";
    WriteBytes(fOutput, "earlier report\r\n");
  }
  void TearDown() override { SetBlockAllocationTestSeam({}); }

  userfiles::TTempDir fDb;
  userfiles::TTempDir fDir;
  const std::string fOutput = fDir / "output.txt";
  TExportRequest fRequest;
  TLookingBoxes fBoxes;
};

// While the box is shown the earlier report is all there is; the box reads
// the report's characters, also those the code page lacks, which the file
// then holds as "?".
TEST_F(ExportRunTest, ReportFileAppearsAfterTheBoxThatShowsItsCharacters) {
  fBoxes.OnReport = [&](const TStringList& report) {
    EXPECT_EQ(ReadBytes(fOutput), "earlier report\r\n");
    EXPECT_EQ(Entries(fDir.Path()), std::vector<std::string>{"output.txt"});
    ASSERT_EQ(report.Count(), 2u);
    EXPECT_EQ(report.Line(0).substr(59, 10), u"GRÜßE     ");
    EXPECT_EQ(report.Line(0).substr(268, 7), u"ÄRZTE  ");
    EXPECT_EQ(report.Line(1).substr(59, 10), u"日本の歌      ");
  };
  RunExport(fRequest, fBoxes, u"Tramovix", fOutput);
  EXPECT_EQ(fBoxes.Reports, 1);
  const std::string file = ReadBytes(fOutput);
  ASSERT_EQ(file.size(), 2 * 305u);
  EXPECT_EQ(file.substr(59, 10), "GR\xDC\xDF" "E     ");
  EXPECT_EQ(file.substr(305 + 59, 10), "????      ");
  EXPECT_EQ(Entries(fDir.Path()), std::vector<std::string>{"output.txt"});
}

// A block of memory that cannot be had, while the rows are fetched or while
// the report is made: the run ends with "Out of memory", the earlier report
// stays, and the next run works.
TEST_F(ExportRunTest, OutOfMemoryEndsTheRunAndTheNextOneWorks) {
  // How many blocks a whole run takes; the last is the report's, for the
  // title the code page lacks.
  size_t blocks = 0;
  SetBlockAllocationTestSeam([&](size_t) { return ++blocks, false; });
  RunExport(fRequest, fBoxes, u"Tramovix", fDir / "counted.txt");
  ASSERT_GT(blocks, 2u);
  ::unlink((fDir / "counted.txt").c_str());
  fBoxes.Reports = 0;

  const struct {
    const char* Name;
    size_t FailingBlock;  // counted from 1
  } cases[] = {{"fetching the rows of the first query", 1}, {"making the report", blocks}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    size_t taken = 0;
    SetBlockAllocationTestSeam([&](size_t) { return ++taken == c.FailingBlock; });
    try {
      RunExport(fRequest, fBoxes, u"Tramovix", fOutput);
      FAIL() << "no exception";
    } catch (const EOutOfMemory& e) {
      EXPECT_EQ(e.Message(), u"Out of memory");
    }
    EXPECT_EQ(fBoxes.Reports, 0);
    EXPECT_EQ(ReadBytes(fOutput), "earlier report\r\n");
    EXPECT_EQ(Entries(fDir.Path()), std::vector<std::string>{"output.txt"});
  }

  SetBlockAllocationTestSeam({});
  RunExport(fRequest, fBoxes, u"Tramovix", fOutput);
  EXPECT_EQ(fBoxes.Reports, 1);
  EXPECT_EQ(ReadBytes(fOutput).size(), 2 * 305u);
}

}  // namespace
