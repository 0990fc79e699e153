#pragma once
// The test PostgreSQL server that scripts/test.sh starts, as the tests reach
// it: its coordinates (TRAMOVIX_TEST_PG_* variables), connection strings
// through libpq ("PG") and through ODBC ("MSSQL"), and a test-only
// odbcinst.ini. No SQL Server runs here: the "MSSQL" driver reaches the test
// server through the real ODBC path, with Debian's PostgreSQL ODBC driver
// installed under the name "SQL SERVER".

#include <string>
#include <utility>
#include <vector>

#include "SysUtils.h"

namespace testsupport {

// The variable's value; empty when it is not set.
std::string Env(const char* name);

// Whether scripts/test.sh's server is there (TRAMOVIX_TEST_PG_PORT is set).
bool HavePg();
extern const char* const kNoPg;  // the reason to skip without it

UnicodeString PgHost();
UnicodeString PgPort();
UnicodeString PgUser();

// The server's database through libpq:
//   DriverID=PG;Server=…;Port=…;Database=<database>;User_Name=…
UnicodeString PgConnectionString(const UnicodeString& database = u"postgres");
// The same database through ODBC. PostgreSQL's ODBC driver needs the port,
// and reports booleans as bits only when asked: both go through
// ODBCAdvanced, and so do moreOptions ("Key=value;..."), when given.
// Needs InstallSqlServerOverPsqlodbc().
UnicodeString OdbcConnectionString(const UnicodeString& database = u"postgres", const UnicodeString& moreOptions = {});

// The ODBC driver library of a Debian package, wherever the multiarch folder
// is; empty when it is not installed.
std::string OdbcDriverLibrary(const char* file);

// A test-only odbcinst.ini. unixODBC reads ODBCSYSINI once per process, at
// its first use, so the folder is fixed for the process; the file in it is
// rewritten for each case and unixODBC notices the change.
class OdbcIni {
 public:
  static OdbcIni& Get();
  // Installs exactly these drivers: name and library.
  void Install(const std::vector<std::pair<std::string, std::string>>& drivers);
  ~OdbcIni();

 private:
  OdbcIni();
  std::string fDir;
};

// Installs PostgreSQL's ODBC driver (psqlodbcw.so) as the only driver, under
// the name "SQL SERVER". False, with nothing installed, when the package is
// missing (kNoPsqlodbc says which).
bool InstallSqlServerOverPsqlodbc();
extern const char* const kNoPsqlodbc;

}  // namespace testsupport
