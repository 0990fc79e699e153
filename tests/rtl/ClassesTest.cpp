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

// Prepared for its file, a list writes its lines there as they come, in the
// code page, and reads them back from there: nothing new can be seen before
// it is saved, and every line reads as it was added, a character the code
// page lacks (kept beside the file) and one beyond the BMP included.
TEST_F(StringListFile, PreparedLinesReadBackAndAppearOnlyWhenSaved) {
  const fs::path target = fDir / "output.txt";
  { std::ofstream(target, std::ios::binary) << "earlier\r\n"; }
  const struct {
    UnicodeString Line;
    std::string Bytes;  // in code page 1252, without the CR LF
  } lines[] = {
      {u"plain " + UnicodeString(300, u'x'), "plain " + std::string(300, 'x')},
      {u"Grüße €", "Gr\xFC\xDF" "e \x80"},
      {u"日本 ł Ωmega", "?? l ?mega"},
      {u"", ""},
      {u"a\r\nb", "a\r\nb"},
      {u"\U0001F600 \xFC\U0001F600\u0416", "? \xFC??"},
  };
  TStringList list;
  list.PrepareFile(target.string());
  constexpr size_t kRounds = 5000;  // about 1.7 MB: part written, part not yet
  std::string expected;
  for (size_t i = 0; i < kRounds; ++i) {
    for (const auto& l : lines) {
      list.Add(l.Line);
      expected += l.Bytes + "\r\n";
    }
  }
  const size_t count = kRounds * std::size(lines);
  ASSERT_EQ(list.Count(), count);
  EXPECT_EQ(list.MaxLineLength(), 306u);
  EXPECT_EQ(ReadFile(target), "earlier\r\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(fDir), fs::directory_iterator()), 1) << "nothing beside it yet";
  UnicodeString line;
  for (size_t i = 0; i < count; i += 997) {
    list.GetLine(i, line);
    EXPECT_EQ(line, lines[i % std::size(lines)].Line) << i;
  }
  EXPECT_EQ(list.Line(count - 1), lines[std::size(lines) - 1].Line);
  EXPECT_EQ(list.Text().substr(0, 320), u"plain " + UnicodeString(300, u'x') + u"\r\nGrüße €\r\n日本 ");

  list.SaveToFile(target.string(), TEncoding::ANSI);
  EXPECT_EQ(ReadFile(target), expected);
  EXPECT_EQ(std::distance(fs::directory_iterator(fDir), fs::directory_iterator()), 1) << "no temporary file left";
  for (size_t i : {size_t{1}, size_t{2}, count - 1}) EXPECT_EQ(list.Line(i), lines[i % std::size(lines)].Line);
}

// Where the file cannot be prepared, the lines stay in memory and saving
// says what fails, as it does for a list that was never prepared.
TEST_F(StringListFile, UnpreparedFileIsReportedWhenSaved) {
  const fs::path blocked = fDir / "output.txt";
  fs::create_directories(blocked);
  TStringList list;
  list.PrepareFile(blocked.string());
  list.Add(u"Grüße");
  EXPECT_EQ(list.Line(0), u"Grüße");
  try {
    list.SaveToFile(blocked.string(), TEncoding::ANSI);
    FAIL() << "no error";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), u"Cannot create file \"" + Utf8ToUtf16(blocked.string()) + u"\". Is a directory");
  }
  // The way cleared, the same list is saved.
  fs::remove(blocked);
  list.SaveToFile(blocked.string(), TEncoding::ANSI);
  EXPECT_EQ(ReadFile(blocked), "Gr\xFC\xDF" "e\r\n");
}

