#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Classes.h"
#include "UserFileSupport.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class StringListFile : public ::testing::Test {
 protected:
  void SetUp() override {
    fDir = fs::temp_directory_path() / ("tramovix-classes-" + std::to_string(getpid()));
    fs::create_directories(fDir);
  }
  void TearDown() override { fs::remove_all(fDir); }
  userfiles::TLocaleScope fLocale{"de_DE.UTF-8"};  // code page 1252
  fs::path fDir;
};

}  // namespace

// A view reads single lines; a value may hold CR LF and a block boundary
// falls between lines of a long report.
TEST(StringList, LinesReadSinglyAcrossBlocks) {
  TStringList list;
  list.Add(u"a\r\nb");
  list.Add(u"");
  const UnicodeString longLine(1500000, u'\u00fc');  // 3 MB: two do not share a block
  for (int i = 0; i < 30; ++i) list.Add(i == 10 || i == 17 ? longLine : u"Zeile " + IntToStr(i));
  ASSERT_EQ(list.Count(), 32u);
  EXPECT_EQ(list.Line(0), u"a\r\nb");
  EXPECT_EQ(list.Line(1), u"");
  EXPECT_EQ(list.Line(12), longLine);
  EXPECT_EQ(list.Line(19), longLine);
  EXPECT_EQ(list.Line(20), u"Zeile 18");
  EXPECT_EQ(list.Line(31), u"Zeile 29");
  EXPECT_EQ(list.MaxLineLength(), longLine.size());
  UnicodeString out = u"alt";
  list.GetLine(2, out);
  EXPECT_EQ(out, u"Zeile 0");
  try {
    list.Line(32);
    FAIL() << "no exception";
  } catch (const EStringListError& e) {
    EXPECT_EQ(e.Message(), u"List index out of bounds (32)");
  }
}

TEST(StringList, TextEndsEveryLineWithCrLf) {
  TStringList list;
  EXPECT_EQ(list.Text(), u"");
  list.Add(u"eins");
  list.Add(u"");
  list.Add(u"drei");
  EXPECT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.Text(), u"eins\r\n\r\ndrei\r\n");
}

TEST_F(StringListFile, SavesInTheAnsiCodePageWithoutByteOrderMark) {
  TStringList list;
  list.Add(u"Grüße €");
  list.Add(u"日本 ł");
  const fs::path target = fDir / "output.txt";
  list.SaveToFile(target.string(), TEncoding::ANSI);
  EXPECT_EQ(ReadFile(target), "Gr\xFC\xDF" "e \x80\r\n?? l\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(fDir), fs::directory_iterator()), 1) << "no temporary file left";

  // Replacing keeps the file's mode.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  TStringList empty;
  empty.SaveToFile(target.string(), TEncoding::ANSI);
  EXPECT_EQ(fs::file_size(target), 0u);
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(StringListFile, FailureToReplaceKeepsNothingHalfWritten) {
  // A directory in the way: the error names the full path and the reason.
  const fs::path blocked = fDir / "output.txt";
  fs::create_directories(blocked);
  TStringList list;
  list.Add(u"x");
  try {
    list.SaveToFile(blocked.string(), TEncoding::ANSI);
    FAIL() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), u"Cannot create file \"" + Utf8ToUtf16(blocked.string()) + u"\". Is a directory");
  }
  EXPECT_TRUE(fs::is_directory(blocked));
  EXPECT_EQ(std::distance(fs::directory_iterator(fDir), fs::directory_iterator()), 1) << "no temporary file left";
}
