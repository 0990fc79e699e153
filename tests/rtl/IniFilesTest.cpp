#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "IniFiles.h"

namespace {

class IniFileTest : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/inifile-test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    fDir = tmpl;
    fPath = fDir + "/TRAMOVIX.ini";
  }
  void TearDown() override { std::system(("rm -rf '" + fDir + "'").c_str()); }

  void Put(const std::string& bytes, const std::string& path = {}) {
    std::ofstream(path.empty() ? fPath : path, std::ios::binary) << bytes;
  }
  std::string Get(const std::string& path = {}) {
    std::ifstream in(path.empty() ? fPath : path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  mode_t Mode(const std::string& path = {}) {
    struct stat st {};
    EXPECT_EQ(stat((path.empty() ? fPath : path).c_str(), &st), 0);
    return st.st_mode & 07777;
  }
  std::vector<std::string> DirEntries() {
    std::vector<std::string> names;
    DIR* d = opendir(fDir.c_str());
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
    return names;
  }
  TIniFile Ini() { return TIniFile(U(fPath)); }

  std::string fDir, fPath;
};

struct ReadCase {
  const char* Name;
  std::string File;
  UnicodeString Expected;  // u"<default>" when the key is not found
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.Name; }

class IniReadRules : public IniFileTest, public testing::WithParamInterface<ReadCase> {};

TEST_P(IniReadRules, ReadsLikeThePrivateProfileFunctions) {
  Put(GetParam().File);
  EXPECT_EQ(Ini().ReadString(u"Database", u"ConnectionString", u"<default>"), GetParam().Expected);
}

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

TEST_F(IniFileTest, MissingFileGivesDefaultAndCreateTouchesNothing) {
  TIniFile ini = Ini();
  EXPECT_EQ(ini.ReadString(u"Database", u"ConnectionString", u"d"), u"d");
  EXPECT_TRUE(DirEntries().empty());
}

TEST_F(IniFileTest, LongValuesArriveCutTo2047Units) {
  Put("[Database]\r\nConnectionString=" + std::string(3000, 'x') + "\r\n");
  EXPECT_EQ(Ini().ReadString(u"Database", u"ConnectionString", u""), UnicodeString(2047, u'x'));
  // A cut through a surrogate pair drops its first half as well.
  Put("[Database]\r\nConnectionString=" + std::string(2046, 'x') + "\xF0\x9F\x8E\xB5" + "\r\n");
  EXPECT_EQ(Ini().ReadString(u"Database", u"ConnectionString", u""), UnicodeString(2046, u'x'));
}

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
  chmod(fPath.c_str(), 0640);
  TIniFile ini = Ini();
  ini.WriteString(u"Database", u"ConnectionString", u"new");
  ini.WriteString(u"Parameters", u"SENDER", u"B");
  ini.WriteString(u"Extra", u"One", u"1");
  EXPECT_EQ(Get(),
            "; settings\r\n"
            "[Database]\r\n"
            "connectionSTRING=new\r\n"
            "Timeout=5\r\n"
            "; end of database\r\n"
            "\r\n"
            "[Other]\r\n"
            "Key=\"quoted\"\r\n"
            "[PARAMETERS]\r\n"
            "SNDMELD=A\r\n"
            "SENDER=B\r\n"
            "; trailing comment\r\n"
            "[Extra]\r\n"
            "One=1\r\n");
  EXPECT_EQ(Mode(), 0640u);
  EXPECT_EQ(ini.ReadString(u"Other", u"Key", u""), u"quoted");
}

TEST_F(IniFileTest, AnsiFileIsRewrittenAsUtf8WithItsTextKept) {
  Put("[Other]\r\nName=M\xFCller\r\n");
  Ini().WriteString(u"Database", u"ConnectionString", u"x");
  EXPECT_EQ(Get(), "[Other]\r\nName=M\xC3\xBCller\r\n[Database]\r\nConnectionString=x\r\n");
}

TEST_F(IniFileTest, ValuesReadBackUnchanged) {
  const UnicodeString values[] = {u"",          u"plain",   u" lead",    u"trail ",      u"\tboth\t",
                                  u"\"quoted\"", u"'single'", u"\"half",   u"a\"b\"c",     u"\"\"",
                                  u"=;=",       u"Grüße €", u"  \"x\"  ", UnicodeString(2047, u'z')};
  TIniFile ini = Ini();
  for (const auto& v : values) {
    ini.WriteString(u"Database", u"ConnectionString", v);
    EXPECT_EQ(ini.ReadString(u"Database", u"ConnectionString", u"<default>"), v) << Utf16ToUtf8(v);
  }
  ini.WriteString(u"Database", u"ConnectionString", UnicodeString(3000, u'y'));
  EXPECT_EQ(ini.ReadString(u"Database", u"ConnectionString", u""), UnicodeString(2047, u'y'));
}

TEST_F(IniFileTest, LineBreakInValueCannotAddKeysOrSections) {
  TIniFile ini = Ini();
  ini.WriteString(u"Parameters", u"SNDMELD", u"GOOD");
  ini.WriteString(u"Database", u"ConnectionString", u"x\r\n[Parameters]\nSNDMELD=EVIL");
  EXPECT_EQ(ini.ReadString(u"Parameters", u"SNDMELD", u""), u"GOOD");
  EXPECT_EQ(ini.ReadString(u"Database", u"ConnectionString", u""), u"x  [Parameters] SNDMELD=EVIL");
}

TEST_F(IniFileTest, ReadOnlyFileRefusesTheWriteAndStaysAsItWas) {
  // A file with no write bit is refused by its mode, so this holds for root
  // too, although root could open it for writing.
  const std::string before = "[Database]\r\nConnectionString=keep\r\n";
  Put(before);
  chmod(fPath.c_str(), 0444);
  try {
    Ini().WriteString(u"Database", u"ConnectionString", u"new");
    FAIL() << "no exception";
  } catch (const EIniFileException& e) {
    EXPECT_EQ(e.Message(), U("Unable to write to " + fPath));
  }
  EXPECT_EQ(Get(), before);
  EXPECT_EQ(Mode(), 0444u);
  EXPECT_EQ(DirEntries(), std::vector<std::string>{"TRAMOVIX.ini"});  // no temporary file left
}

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

TEST_F(IniFileTest, WritesThroughASymbolicLink) {
  const std::string target = fDir + "/real.ini";
  Put("[Database]\r\nConnectionString=old\r\n", target);
  chmod(target.c_str(), 0640);
  ASSERT_EQ(symlink("real.ini", fPath.c_str()), 0);
  Ini().WriteString(u"Database", u"ConnectionString", u"new");
  struct stat st {};
  ASSERT_EQ(lstat(fPath.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(Get(target), "[Database]\r\nConnectionString=new\r\n");
  EXPECT_EQ(Mode(target), 0640u);
}

}  // namespace
