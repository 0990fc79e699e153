#include "TestServer.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace testsupport {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

bool HavePg() { return !Env("TRAMOVIX_TEST_PG_PORT").empty(); }

const char* const kNoPg =
    "TRAMOVIX_TEST_PG_PORT is not set: the PostgreSQL and ODBC cases need the throwaway server that "
    "scripts/test.sh starts";

UnicodeString PgHost() { return U(Env("TRAMOVIX_TEST_PG_HOST").empty() ? "127.0.0.1" : Env("TRAMOVIX_TEST_PG_HOST")); }
UnicodeString PgPort() { return U(Env("TRAMOVIX_TEST_PG_PORT")); }
UnicodeString PgUser() { return U(Env("TRAMOVIX_TEST_PG_USER").empty() ? "postgres" : Env("TRAMOVIX_TEST_PG_USER")); }

UnicodeString PgConnectionString(const UnicodeString& database) {
  return u"DriverID=PG;Server=" + PgHost() + u";Port=" + PgPort() + u";Database=" + database + u";User_Name=" +
         PgUser();
}

UnicodeString OdbcConnectionString(const UnicodeString& database, const UnicodeString& moreOptions) {
  // The port, BoolsAsChar=0 and any moreOptions all sit inside one quoted ODBCAdvanced value, so
  // their semicolons stay part of it. With port 5433 and moreOptions "Fetch=1" this gives
  // ODBCAdvanced="Port=5433;BoolsAsChar=0;Fetch=1".
  return u"DriverID=MSSQL;Server=" + PgHost() + u";Database=" + database + u";User_Name=" + PgUser() +
         u";ODBCAdvanced=\"Port=" + PgPort() + u";BoolsAsChar=0" + (moreOptions.empty() ? u"" : u";" + moreOptions) +
         u"\"";
}

std::string OdbcDriverLibrary(const char* file) {
  std::error_code ec;
  // Errors land in ec instead of throwing, so a missing or unreadable /usr/lib ends the loop and
  // yields an empty result.
  for (const auto& dir : std::filesystem::directory_iterator("/usr/lib", ec)) {
    const auto candidate = dir.path() / "odbc" / file;
    if (std::filesystem::exists(candidate, ec)) return candidate.string();
  }
  return {};
}

OdbcIni& OdbcIni::Get() {
  static OdbcIni ini;
  return ini;
}

void OdbcIni::Install(const std::vector<std::pair<std::string, std::string>>& drivers) {
  // Truncates, so each call replaces the whole driver list instead of adding to it.
  std::ofstream out(fDir + "/odbcinst.ini", std::ios::trunc);
  for (const auto& [name, library] : drivers) out << "[" << name << "]\nDriver=" << library << "\n\n";
}

OdbcIni::OdbcIni() {
  char tmpl[] = "/tmp/tramovix-odbc.XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("cannot make a folder for odbcinst.ini");
  fDir = tmpl;
  // Must happen before unixODBC's first use, which reads ODBCSYSINI once per process.
  setenv("ODBCSYSINI", fDir.c_str(), 1);
  Install({});
}

OdbcIni::~OdbcIni() {
  std::error_code ec;
  std::filesystem::remove_all(fDir, ec);
}

const char* const kNoPsqlodbc = "psqlodbcw.so not found under /usr/lib/*/odbc (package odbc-postgresql)";

bool InstallSqlServerOverPsqlodbc() {
  const std::string lib = OdbcDriverLibrary("psqlodbcw.so");
  if (lib.empty()) return false;
  OdbcIni::Get().Install({{"SQL SERVER", lib}});
  return true;
}

}  // namespace testsupport
