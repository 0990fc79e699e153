/*
 * Exercises TIniFile against real files in a fresh temporary directory. It checks how ReadString
 * finds a section and a key, and how WriteString changes only the line it must while keeping the
 * file's encoding, byte order mark, line endings, mode and symbolic link. A fixture provides
 * byte-exact Put and Get, the file mode and a directory listing. Two parameterised suites run
 * tables of read rules and of file encodings, and the encoded files are produced independently
 * with iconv.
 */
#include <dirent.h>
#include <iconv.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CodePage.h"
#include "IniFiles.h"
#include "UserFileSupport.h"

namespace {

class IniFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place, so the array must be writable and the directory name
    // is read back from it.
    char tmpl[] = "/tmp/inifile-test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    fDir = tmpl;
    fPath = fDir + "/TRAMOVIX.ini";
  }
  // Removes the directory and everything a test left in it, including subdirectories and symbolic
  // links.
  void TearDown() override { std::system(("rm -rf '" + fDir + "'").c_str()); }

  // An empty path means the fixture's TRAMOVIX.ini; the bytes are written unchanged, with no
  // newline translation.
  void Put(const std::string& bytes, const std::string& path = {}) {
    std::ofstream(path.empty() ? fPath : path, std::ios::binary) << bytes;
  }
  std::string Get(const std::string& path = {}) {
    std::ifstream in(path.empty() ? fPath : path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Keeps only the permission bits, so 0600 compares directly; a failing stat is reported and
  // leaves the zeroed struct, giving 0.
  mode_t Mode(const std::string& path = {}) {
    struct stat st {};
    EXPECT_EQ(stat((path.empty() ? fPath : path).c_str(), &st), 0);
    return st.st_mode & 07777;
  }
  // Lists every name except . and .., so tests can show that a write left no temporary or extra
  // files behind.
  std::vector<std::string> DirEntries() {
    std::vector<std::string> names;
    DIR* d = opendir(fDir.c_str());
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
    return names;
  }
  // U converts the UTF-8 path into the UnicodeString the constructor takes.
  TIniFile Ini() { return TIniFile(U(fPath)); }

  std::string fDir, fPath;
};

// One read case: Name labels the test, File holds the raw bytes to write, and Expected is what
// ReadString must return.
struct ReadCase {
  const char* Name;
  std::string File;
  UnicodeString Expected;  // u"<default>" when the key is not found
};

// Lets gtest print a parameter by its name instead of dumping its bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.Name; }

class IniReadRules : public IniFileTest, public testing::WithParamInterface<ReadCase> {};

// Every row asks for the same key with the same default, so "<default>" in Expected means the key
// was not found.
TEST_P(IniReadRules, ReadsLikeThePrivateProfileFunctions) {
  userfiles::TLocaleScope locale("de_DE.UTF-8");  // an 8-bit file reads as Windows-1252
  Put(GetParam().File);
  EXPECT_EQ(Ini().ReadString(u"Database", u"ConnectionString", u"<default>"), GetParam().Expected);
}

// The rows show names matched without regard to case, blanks around names and values dropped, one
// matching pair of quotes removed, ';' as a comment only at the start of a line, the first
// matching key and the first matching section winning, and a byte order mark selecting UTF-8.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniReadRules,
    testing::Values(
        ReadCase{"NamesIgnoreCase", "[dataBASE]\r\nconnectionstring=x\r\n", u"x"},
        ReadCase{"BlanksAroundNamesAndValueDropped", "  [ Database ]  \r\n \tConnectionString \t=  a b \t\r\n",
                 u"a b"},
        ReadCase{"OnePairOfDoubleQuotesRemoved", "[Database]\r\nConnectionString=\"  q  \"\r\n", u"  q  "},
        ReadCase{"OnePairOfSingleQuotesRemoved", "[Database]\r\nConnectionString='q'\r\n", u"q"},
        ReadCase{"OnlyOnePairRemoved", "[Database]\r\nConnectionString=\"\"x\"\"\r\n", u"\"x\""},
        ReadCase{"UnmatchedQuotesKept", "[Database]\r\nConnectionString=\"x'\r\n", u"\"x'"},
        ReadCase{"SemicolonAndEqualsInValueAreText",
                 "[Database]\r\nConnectionString=DriverID=SQLite;Database=/a b.db\r\n",
                 u"DriverID=SQLite;Database=/a b.db"},
        ReadCase{"CommentLinesSkipped", "[Database]\r\n  ;ConnectionString=c\r\nConnectionString=v\r\n", u"v"},
        ReadCase{"HashIsNoComment", "[Database]\r\n#ConnectionString=h\r\nConnectionString=v\r\n", u"v"},
        ReadCase{"FirstKeyWins", "[Database]\r\nConnectionString=1\r\nCONNECTIONSTRING=2\r\n", u"1"},
        ReadCase{"RepeatedSectionNotRead", "[Database]\r\nX=1\r\n[Other]\r\n[Database]\r\nConnectionString=2\r\n",
                 u"<default>"},
        ReadCase{"LinesBeforeFirstSectionIgnored", "ConnectionString=0\r\n[Database]\r\n", u"<default>"},
        ReadCase{"LineWithoutEqualsIsNoKey", "[Database]\r\nConnectionString\r\n", u"<default>"},
        ReadCase{"KeyOfAnotherSection", "[Parameters]\r\nConnectionString=p\r\n", u"<default>"},
        ReadCase{"EmptyValueIsNotDefault", "[Database]\r\nConnectionString=\r\n", u""},
        ReadCase{"LineFeedsAndNoFinalLineEnd", "[Database]\nConnectionString=v", u"v"},
        ReadCase{"Utf8WithByteOrderMark", "\xEF\xBB\xBF[Database]\r\nConnectionString=Gr\xC3\xBC\xC3\x9F" "e\r\n",
                 u"Grüße"},
        ReadCase{"NotUtf8ReadAsAnsi", "[Database]\r\nConnectionString=Gr\xFC\xDF" "e\r\n", u"Grüße"}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.Name); });

// Reading a missing file must not create it.
TEST_F(IniFileTest, MissingFileGivesDefaultAndCreateTouchesNothing) {
  TIniFile ini = Ini();
  EXPECT_EQ(ini.ReadString(u"Database", u"ConnectionString", u"d"), u"d");
  EXPECT_TRUE(DirEntries().empty());
}

// 3000 x's come back as 2047 units.
TEST_F(IniFileTest, LongValuesArriveCutTo2047Units) {
  Put("[Database]\r\nConnectionString=" + std::string(3000, 'x') + "\r\n");
  EXPECT_EQ(Ini().ReadString(u"Database", u"ConnectionString", u""), UnicodeString(2047, u'x'));
  // A cut through a surrogate pair drops its first half as well.
  Put("[Database]\r\nConnectionString=" + std::string(2046, 'x') + "\xF0\x9F\x8E\xB5" + "\r\n");
  // The pair sits at units 2046 and 2047 counting from zero, so a cut to 2047 units would keep
  // only its high half; that half is dropped too, leaving 2046 x's.
  EXPECT_EQ(Ini().ReadString(u"Database", u"ConnectionString", u""), UnicodeString(2046, u'x'));
}

// A new file is written as UTF-8 without a mark, with CR LF endings, mode 0600 and nothing left
// beside it; an empty value still gets its key line.
TEST_F(IniFileTest, NewFileHasTheExpectedBytesAndOwnerOnlyMode) {
  TIniFile ini = Ini();
  ini.WriteString(u"Database", u"ConnectionString", u"DriverID=SQLite;Database=/x/ä.db");
  ini.WriteString(u"Parameters", u"SNDMELD", u"");
  ini.WriteString(u"Parameters", u"SENDER", u"ABC");
  EXPECT_EQ(Get(),
            "[Database]\r\nConnectionString=DriverID=SQLite;Database=/x/\xC3\xA4.db\r\n"
            "[Parameters]\r\nSNDMELD=\r\nSENDER=ABC\r\n");
  EXPECT_EQ(Mode(), 0600u);
  EXPECT_EQ(DirEntries(), std::vector<std::string>{"TRAMOVIX.ini"});
}

// Only the matched key's line is rewritten, as name=value without the old blanks. A missing key
// goes after the last key of its section and before the comment that follows it, and a missing
// section is added at the end.
TEST_F(IniFileTest, WritingKeepsEveryOtherLineInPlace) {
  Put("; settings\n"
      "[Database]\n"
      "  connectionSTRING = old \n"
      "Timeout=5\n"
      "; end of database\n"
      "\n"
      "[Other]\n"
      "Key=\"quoted\"\n"
      "[PARAMETERS]\n"
      "SNDMELD=A\n"
      "; trailing comment\n");
  // Checked at the end: rewriting must keep this mode rather than apply 0600.
  chmod(fPath.c_str(), 0640);
  TIniFile ini = Ini();
  ini.WriteString(u"Database", u"ConnectionString", u"new");
  ini.WriteString(u"Parameters", u"SENDER", u"B");
  ini.WriteString(u"Extra", u"One", u"1");
  // The file's own LF endings stay, and new lines take them too.
  EXPECT_EQ(Get(),
            "; settings\n"
            "[Database]\n"
            "connectionSTRING=new\n"
            "Timeout=5\n"
            "; end of database\n"
            "\n"
            "[Other]\n"
            "Key=\"quoted\"\n"
            "[PARAMETERS]\n"
            "SNDMELD=A\n"
            "SENDER=B\n"
            "; trailing comment\n"
            "[Extra]\n"
            "One=1\n");
  EXPECT_EQ(Mode(), 0640u);
  // Reads the untouched line of Other, whose quotes are removed on reading.
  EXPECT_EQ(ini.ReadString(u"Other", u"Key", u""), u"quoted");
}

// Without a mark, and with bytes that are not UTF-8, the file is read as Windows-1252, and the new
// line is written in that page too.
TEST_F(IniFileTest, AnsiFileStaysInTheAnsiCodePage) {
  userfiles::TLocaleScope locale("de_DE.UTF-8");
  Put("[Other]\r\nName=M\xFCller\r\n");
  Ini().WriteString(u"Database", u"ConnectionString", u"Gr\u00FC\u00DFe");
  EXPECT_EQ(Get(), "[Other]\r\nName=M\xFCller\r\n[Database]\r\nConnectionString=Gr\xFC\xDF" "e\r\n");
}

TEST_F(IniFileTest, ValuesReadBackUnchanged) {
  // Reading strips blanks and one pair of quotes at the ends, so values such as " lead" or
  // "\"quoted\"" only survive if the written form allows for that.
  const UnicodeString values[] = {u"",          u"plain",   u" lead",    u"trail ",      u"\tboth\t",
                                  u"\"quoted\"", u"'single'", u"\"half",   u"a\"b\"c",     u"\"\"",
                                  u"=;=",       u"Grüße €", u"  \"x\"  ", UnicodeString(2047, u'z')};
  TIniFile ini = Ini();
  for (const auto& v : values) {
    ini.WriteString(u"Database", u"ConnectionString", v);
    EXPECT_EQ(ini.ReadString(u"Database", u"ConnectionString", u"<default>"), v) << Utf16ToUtf8(v);
  }
  // A value over the 2047 limit reads back cut, as it does from a hand-written file.
  ini.WriteString(u"Database", u"ConnectionString", UnicodeString(3000, u'y'));
  EXPECT_EQ(ini.ReadString(u"Database", u"ConnectionString", u""), UnicodeString(2047, u'y'));
}

// CR and LF in a value are each written as a space, so the injected text stays inside
// ConnectionString and SNDMELD keeps GOOD.
TEST_F(IniFileTest, LineBreakInValueCannotAddKeysOrSections) {
  TIniFile ini = Ini();
  ini.WriteString(u"Parameters", u"SNDMELD", u"GOOD");
  ini.WriteString(u"Database", u"ConnectionString", u"x\r\n[Parameters]\nSNDMELD=EVIL");
  EXPECT_EQ(ini.ReadString(u"Parameters", u"SNDMELD", u""), u"GOOD");
  EXPECT_EQ(ini.ReadString(u"Database", u"ConnectionString", u""), u"x  [Parameters] SNDMELD=EVIL");
}

// Reading still gives the default; only the write fails, with an EIniFileException that names the
// full path.
TEST_F(IniFileTest, UnwritableDirectoryRaisesWithTheFullName) {
  // A path below a regular file cannot be created, even by root.
  Put("", fDir + "/file");
  const std::string path = fDir + "/file/TRAMOVIX.ini";
  TIniFile ini(U(path));
  EXPECT_EQ(ini.ReadString(u"Database", u"ConnectionString", u"d"), u"d");
  try {
    ini.WriteString(u"Database", u"ConnectionString", u"x");
    FAIL() << "no exception";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.Message(), U("Unable to write to " + path));
    EXPECT_STREQ(e.ClassName(), "EIniFileException");
  }
}

// The link must stay a link while its target gets the new text and keeps mode 0640, so the write
// goes through to the file the link points to.
TEST_F(IniFileTest, WritesThroughASymbolicLink) {
  const std::string target = fDir + "/real.ini";
  Put("[Database]\r\nConnectionString=old\r\n", target);
  chmod(target.c_str(), 0640);
  // A relative target, resolved against the directory that holds the link.
  ASSERT_EQ(symlink("real.ini", fPath.c_str()), 0);
  Ini().WriteString(u"Database", u"ConnectionString", u"new");
  struct stat st {};
  ASSERT_EQ(lstat(fPath.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Get(target), "[Database]\r\nConnectionString=new\r\n");
  EXPECT_EQ(Mode(target), 0640u);
}

// The same settings in each encoding a settings file comes in, made by the
// C library's converter (iconv), which shares nothing with ours.
std::string Iconv(const std::string& utf8, const char* charset) {
  // Converts a whole UTF-8 string; a failure to open or to convert is recorded as a test failure,
  // and whatever was written is still returned.
  iconv_t cd = iconv_open(charset, "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << charset;
  // More room than any charset used here needs, since UTF-16 output is at most twice the size of
  // the UTF-8 input.
  std::string out(4 * utf8.size() + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t inLeft = utf8.size();
  char* o = out.data();
  size_t outLeft = out.size();
  EXPECT_NE(iconv(cd, &in, &inLeft, &o, &outLeft), static_cast<size_t>(-1)) << charset;
  iconv_close(cd);
  // Trims the buffer to the bytes iconv actually wrote.
  out.resize(out.size() - outLeft);
  return out;
}

// Lines of a settings file with umlauts in comments, names and values and
// a section the program does not know; SENDER is the line the tests change.
const std::vector<std::string> kSettingsLines = {
    "; Einstellungen für Köln",
    "[Database]",
    "ConnectionString = \"DriverID=SQLite;Database=/srv/Grüße.db\"",
    "",
    "[Zusätze]",
    "Straße=Münchner Freiheit",
    "[Parameters]",
    "SENDER = 'Süd'",
    "SNDMELD=ÄÖÜ",
    "; Ende für heute",
};
// Index of the SENDER line in kSettingsLines.
constexpr size_t kSenderLine = 7;

// Joins the lines from index from up to but not including to, each followed by ending, so the text
// also ends with an ending.
std::string Joined(size_t from, size_t to, const std::string& ending) {
  std::string text;
  for (size_t i = from; i < to; ++i) text += kSettingsLines[i] + ending;
  return text;
}

struct EncodingCase {
  const char* Name;
  const char* Charset;  // iconv's name for it
  std::string Mark;     // the bytes before the text
  std::string Ending;
  std::string NewSenderLine;  // "SENDER=Nord€" with its ending, as it must stand in the file
};

void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.Name; }

class IniEncodingRoundTrip : public IniFileTest, public testing::WithParamInterface<EncodingCase> {};

// Writing back the same three values must leave every byte in place, quotes and blanks around the
// values and the mark included; changing SENDER must then touch that line alone.
TEST_P(IniEncodingRoundTrip, KeepsTheFileAsItWasAndChangesOnlyTheChangedLine) {
  userfiles::TLocaleScope locale("de_DE.UTF-8");
  const EncodingCase& c = GetParam();
  // iconv adds no byte order mark for these charset names, so Mark is put in front by hand.
  const std::string before = c.Mark + Iconv(Joined(0, kSettingsLines.size(), c.Ending), c.Charset);
  Put(before);

  TIniFile ini = Ini();
  const UnicodeString connection = ini.ReadString(u"Database", u"ConnectionString", u"");
  const UnicodeString sndmeld = ini.ReadString(u"Parameters", u"SNDMELD", u"");
  const UnicodeString sender = ini.ReadString(u"Parameters", u"SENDER", u"");
  EXPECT_EQ(connection, u"DriverID=SQLite;Database=/srv/Grüße.db");
  EXPECT_EQ(sndmeld, u"ÄÖÜ");
  EXPECT_EQ(sender, u"Süd");
  // A section and key the program does not use read back as well, with the key matched regardless
  // of the case of its first letter.
  EXPECT_EQ(ini.ReadString(u"Zusätze", u"straße", u""), u"Münchner Freiheit");

  // The program end writes all three back.
  ini.WriteString(u"Database", u"ConnectionString", connection);
  ini.WriteString(u"Parameters", u"SNDMELD", sndmeld);
  ini.WriteString(u"Parameters", u"SENDER", sender);
  // Unchanged values leave the file byte for byte as it was, so their original spelling with
  // blanks and quotes stays.
  EXPECT_EQ(Get(), before);

  ini.WriteString(u"Database", u"ConnectionString", connection);
  ini.WriteString(u"Parameters", u"SNDMELD", sndmeld);
  ini.WriteString(u"Parameters", u"SENDER", u"Nord€");
  // Only the SENDER line differs, written as name=value in the file's own encoding and ending, as
  // NewSenderLine gives it.
  EXPECT_EQ(Get(), c.Mark + Iconv(Joined(0, kSenderLine, c.Ending), c.Charset) + c.NewSenderLine +
                       Iconv(Joined(kSenderLine + 1, kSettingsLines.size(), c.Ending), c.Charset));
  EXPECT_EQ(ini.ReadString(u"Parameters", u"SENDER", u""), u"Nord€");
}

using namespace std::string_literals;

// The UTF-16 rows need the s suffix, since their zero bytes would otherwise end the C string
// literal.
INSTANTIATE_TEST_SUITE_P(
    Encodings, IniEncodingRoundTrip,
    testing::Values(
        EncodingCase{"Utf16LeWithMark", "UTF-16LE", "\xFF\xFE", "\r\n",
                     "S\0E\0N\0D\0E\0R\0=\0N\0o\0r\0d\0\xAC\x20\r\0\n\0"s},
        EncodingCase{"AnsiCrLf", "WINDOWS-1252", "", "\r\n", "SENDER=Nord\x80\r\n"},
        EncodingCase{"AnsiLf", "WINDOWS-1252", "", "\n", "SENDER=Nord\x80\n"},
        EncodingCase{"Utf8WithMark", "UTF-8", "\xEF\xBB\xBF", "\r\n", "SENDER=Nord\xE2\x82\xAC\r\n"},
        EncodingCase{"Utf8", "UTF-8", "", "\r\n", "SENDER=Nord\xE2\x82\xAC\r\n"}),
    [](const testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.Name); });

// A value with a character Windows-1252 lacks turns the whole file into UTF-8 without a mark, so
// the existing umlauts change their bytes as well, and the other section still reads back.
TEST_F(IniFileTest, ValueOutsideTheCodePageTurnsAnAnsiFileIntoUtf8) {
  userfiles::TLocaleScope locale("de_DE.UTF-8");
  // Windows-1252 lacks both; its best fit would write "Lukasz" and "??".
  for (const std::string value : {"Łukasz", "日本"}) {
    SCOPED_TRACE(value);
    Put(Iconv(Joined(0, kSettingsLines.size(), "\r\n"), "WINDOWS-1252"));
    Ini().WriteString(u"Parameters", u"SENDER", U(value));
    EXPECT_EQ(Get(), Joined(0, kSenderLine, "\r\n") + "SENDER=" + value + "\r\n" +
                         Joined(kSenderLine + 1, kSettingsLines.size(), "\r\n"));
    EXPECT_EQ(Ini().ReadString(u"Zusätze", u"Straße", u""), u"Münchner Freiheit");
  }
}

// The first line's ending decides the ending of new lines, and a file without any ending gets CR
// LF. A last line without an ending keeps it that way when changed but gains one before an added
// line, and an unchanged value is not rewritten at all.
TEST_F(IniFileTest, LineEndingsOfTheFileAreKept) {
  const struct {
    const char* Name;
    std::string Before;
    const char16_t* Section;
    const char16_t* Ident;
    const char16_t* Value;
    std::string After;
  } cases[] = {
      {"LastLineWithoutEndingGetsOneBeforeANewLine", "[Database]\nConnectionString=a", u"Parameters", u"SNDMELD",
       u"x", "[Database]\nConnectionString=a\n[Parameters]\nSNDMELD=x\n"},
      {"ChangedLastLineStaysWithoutEnding", "[Parameters]\r\nSENDER=b", u"Parameters", u"SENDER", u"c",
       "[Parameters]\r\nSENDER=c"},
      {"NoEndingAnywhereGivesCrLf", "[Parameters]", u"Parameters", u"SNDMELD", u"x",
       "[Parameters]\r\nSNDMELD=x\r\n"},
      {"LfFileGetsLfInTheMiddle", "[Database]\nConnectionString=a\n[Parameters]\nSENDER=s\n; end\n", u"Parameters",
       u"SNDMELD", u"x", "[Database]\nConnectionString=a\n[Parameters]\nSENDER=s\nSNDMELD=x\n; end\n"},
      {"LoneCrFileGetsCr", "[A]\rK=v\r", u"A", u"L", u"w", "[A]\rK=v\rL=w\r"},
      {"FirstLineDecides", "[Database]\r\nConnectionString=a\n", u"Parameters", u"SENDER", u"s",
       "[Database]\r\nConnectionString=a\n[Parameters]\r\nSENDER=s\r\n"},
      {"EmptyFile", "", u"Parameters", u"SNDMELD", u"x", "[Parameters]\r\nSNDMELD=x\r\n"},
      {"Utf16NewLineInUtf16WithTheFilesEnding", "\xFF\xFE[\0A\0]\0\n\0"s, u"A", u"K", u"\u00FC\u20AC",
       "\xFF\xFE[\0A\0]\0\n\0K\0=\0\xFC\0\xAC\x20\n\0"s},
      {"UnchangedValueKeepsItsSpelling", "[Parameters]\nsender =  \"s\"  \n", u"Parameters", u"SENDER", u"s",
       "[Parameters]\nsender =  \"s\"  \n"},
  };
  // Each row rewrites the file and uses a fresh TIniFile, so no row depends on another.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Put(c.Before);
    Ini().WriteString(c.Section, c.Ident, c.Value);
    EXPECT_EQ(Get(), c.After);
  }
}

}  // namespace
