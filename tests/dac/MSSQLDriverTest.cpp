// The "MSSQL" driver's connection string and driver choice, and its column
// types, without a database.

#include <gtest/gtest.h>

#include "ADConnDef.h"
#include "ADError.h"
#include "mssql/ADPhysMSSQL.h"
#include "mssql/MSSQLTypes.h"

namespace {

TEST(MSSQLConnectionKeys, ValuesThatCouldEndOrAddAnAttributeGoInBraces) {
  struct Case {
    const char16_t* Value;
    const char16_t* Written;
  };
  const Case cases[] = {
      {u"plain", u"plain"},
      {u"with inner blank", u"with inner blank"},
      {u"", u""},
      {u"a;DATABASE=other", u"{a;DATABASE=other}"},
      {u"br}ace", u"{br}}ace}"},
      {u"{x}", u"{{x}}}"},
      {u"k=v", u"{k=v}"},
      {u" lead", u"{ lead}"},
      {u"trail\t", u"{trail\t}"},
      {u"}};{", u"{}}}};{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.Value));
    EXPECT_EQ(mssql::QuoteValue(c.Value), c.Written);
    // Read back by the same rules, the value is one attribute, unchanged.
    const auto back = mssql::SplitAttributes(u"PWD=" + mssql::QuoteValue(c.Value) + u";UID=u");
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], (std::pair<UnicodeString, UnicodeString>{u"PWD", c.Value}));
    EXPECT_EQ(back[1], (std::pair<UnicodeString, UnicodeString>{u"UID", u"u"}));
  }
}

TEST(MSSQLConnectionKeys, SplitsAdvancedAttributes) {
  const auto attrs = mssql::SplitAttributes(u" Port = 5432 ;;noequals;App={a;b}};c} ; TDS_Version=7.4");
  ASSERT_EQ(attrs.size(), 3u);
  EXPECT_EQ(attrs[0], (std::pair<UnicodeString, UnicodeString>{u"Port", u"5432"}));
  EXPECT_EQ(attrs[1], (std::pair<UnicodeString, UnicodeString>{u"App", u"a;b};c"}));
  EXPECT_EQ(attrs[2], (std::pair<UnicodeString, UnicodeString>{u"TDS_Version", u"7.4"}));
}

UnicodeString Build(const char16_t* connectionString, const char16_t* driver = u"SQL Server Native Client 11.0") {
  return mssql::ConnectionString(ParseConnectionString(connectionString), driver);
}

TEST(MSSQLConnectionKeys, ConnectionKeysBecomeOdbcAttributes) {
  EXPECT_EQ(Build(u"DriverID=MSSQL;Server=db\\inst;Database=Playout;User_Name=sa;Password=p;MARS=Yes;"
                  u"Workstation=PC1;Language=Deutsch;Address=10.0.0.1,1433;Network=dbmssocn;Encrypt=Yes;"
                  u"ApplicationName=TRAMOVIX;LoginTimeout=5"),
            u"DRIVER={SQL Server Native Client 11.0};SERVER=db\\inst;DATABASE=Playout;UID=sa;PWD=p;"
            u"MARS_Connection=Yes;WSID=PC1;Language=Deutsch;Address=10.0.0.1,1433;Network=dbmssocn;Encrypt=Yes;"
            u"APP=TRAMOVIX");
  // Windows authentication replaces user and password.
  EXPECT_EQ(Build(u"DriverID=MSSQL;Server=s;OSAuthent=Yes;User_Name=sa;Password=p"),
            u"DRIVER={SQL Server Native Client 11.0};SERVER=s;Trusted_Connection=Yes");
  EXPECT_EQ(Build(u"DriverID=MSSQL;Server=s;OSAuthent=No;User_Name=sa"),
            u"DRIVER={SQL Server Native Client 11.0};SERVER=s;UID=sa");
  // Keys not given are not handed on.
  EXPECT_EQ(Build(u"DriverID=MSSQL"), u"DRIVER={SQL Server Native Client 11.0}");
  // Further attributes after the mapped ones, each quoted as it needs.
  EXPECT_EQ(Build(u"DriverID=MSSQL;Server=s;ODBCAdvanced=\"Port=1433;APP={x;y}\""),
            u"DRIVER={SQL Server Native Client 11.0};SERVER=s;Port=1433;APP={x;y}");
  // FreeTDS names encryption differently.
  EXPECT_EQ(Build(u"DriverID=MSSQL;Encrypt=Yes", u"FreeTDS"), u"DRIVER={FreeTDS};Encryption=require");
  EXPECT_EQ(Build(u"DriverID=MSSQL;Encrypt=no", u"FreeTDS"), u"DRIVER={FreeTDS};Encryption=off");
}

TEST(MSSQLConnectionKeys, NoValueAddsAnAttribute) {
  const UnicodeString s = Build(u"DriverID=MSSQL;Server={s;DATABASE=x};User_Name=\"u;Trusted_Connection=Yes\";"
                                u"Password={p}}w;d=}}}");
  const auto attrs = mssql::SplitAttributes(s);
  ASSERT_EQ(attrs.size(), 4u) << Utf16ToUtf8(s);
  EXPECT_EQ(attrs[1], (std::pair<UnicodeString, UnicodeString>{u"SERVER", u"s;DATABASE=x"}));
  EXPECT_EQ(attrs[2], (std::pair<UnicodeString, UnicodeString>{u"UID", u"u;Trusted_Connection=Yes"}));
  EXPECT_EQ(attrs[3], (std::pair<UnicodeString, UnicodeString>{u"PWD", u"p}w;d=}"}));
}

TEST(MSSQLConnectionKeys, ChoosesTheFirstPreferredInstalledDriver) {
  EXPECT_EQ(mssql::ChooseDriver({u"FreeTDS", u"PostgreSQL Unicode", u"ODBC Driver 17 for SQL Server"}),
            u"ODBC Driver 17 for SQL Server");
  EXPECT_EQ(mssql::ChooseDriver({u"ODBC Driver 18 for SQL Server", u"sql server"}), u"sql server");
  EXPECT_EQ(mssql::ChooseDriver({u"SQL Server", u"SQL Server Native Client 10.0", u"SQL Native Client"}),
            u"SQL Server Native Client 10.0");
  EXPECT_EQ(mssql::ChooseDriver({u"freetds"}), u"freetds");
  EXPECT_THROW(mssql::ChooseDriver({u"PostgreSQL Unicode", u"SQL Server 2019"}), EADException);
}

TEST(MSSQLTypes, ColumnTypesMapBySqlType) {
  EXPECT_EQ(mssql::ColumnDataType(4, 10), dtInt32);      // INTEGER
  EXPECT_EQ(mssql::ColumnDataType(5, 5), dtInt16);       // SMALLINT
  EXPECT_EQ(mssql::ColumnDataType(-6, 3), dtByte);       // TINYINT
  EXPECT_EQ(mssql::ColumnDataType(-5, 19), dtInt64);     // BIGINT
  EXPECT_EQ(mssql::ColumnDataType(7, 7), dtSingle);      // REAL
  EXPECT_EQ(mssql::ColumnDataType(6, 15), dtDouble);     // FLOAT
  EXPECT_EQ(mssql::ColumnDataType(3, 18), dtFmtBCD);     // DECIMAL
  EXPECT_EQ(mssql::ColumnDataType(-7, 1), dtBoolean);    // BIT
  EXPECT_EQ(mssql::ColumnDataType(-9, 40), dtWideString);  // WVARCHAR
  EXPECT_EQ(mssql::ColumnDataType(-9, 0), dtWideMemo);   // nvarchar(max)
  EXPECT_EQ(mssql::ColumnDataType(-10, 0), dtWideMemo);  // WLONGVARCHAR
  EXPECT_EQ(mssql::ColumnDataType(1, 10), dtWideString);  // CHAR, read as UTF-16 too
  EXPECT_EQ(mssql::ColumnDataType(91, 10), dtDate);
  EXPECT_EQ(mssql::ColumnDataType(92, 8), dtTime);
  EXPECT_EQ(mssql::ColumnDataType(-154, 16), dtTime);    // time(7)
  EXPECT_EQ(mssql::ColumnDataType(93, 27), dtDateTimeStamp);
  EXPECT_EQ(mssql::ColumnDataType(-155, 34), dtDateTimeStamp);  // datetimeoffset
  EXPECT_EQ(mssql::ColumnDataType(-3, 16), dtBlob);      // VARBINARY
  EXPECT_EQ(mssql::ColumnDataType(-11, 36), dtWideString);  // GUID, as its text
}

}  // namespace
