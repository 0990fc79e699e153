#pragma once
// The "MSSQL" driver: Microsoft SQL Server over ODBC.
//
// The ODBC driver manager is loaded at run time ("libodbc.so.2", through the
// system's ordinary library search) when the first connection is made; when
// it cannot be loaded, making the connection raises EADException "Cannot
// load vendor library [libodbc.so.2]: <reason>".
//
// The ODBC driver is the first installed of "SQL SERVER NATIVE CLIENT 11.0",
// "SQL SERVER NATIVE CLIENT 10.0", "SQL NATIVE CLIENT", "SQL SERVER", then
// "ODBC Driver 18 for SQL Server", "ODBC Driver 17 for SQL Server" and
// "FreeTDS" (names compared without case). None installed raises
// EADException naming all of them.
//
// Connection keys, each handed on only when given:
//   Server -> SERVER, Database -> DATABASE, User_Name -> UID,
//   Password -> PWD, OSAuthent=Yes -> Trusted_Connection=Yes (UID and PWD
//   are then left out), MARS -> MARS_Connection, Workstation -> WSID,
//   Language -> Language, Address -> Address, Network -> Network,
//   Encrypt -> Encrypt (FreeTDS: Encryption, Yes/No as require/off),
//   ApplicationName -> APP, LoginTimeout -> the login timeout in seconds.
//   ODBCAdvanced  further attributes "key=value;key=value", added after
//                 those above (a value holding ";" goes in braces).
// Every value is written in braces, with "}" doubled, wherever it could
// otherwise end its attribute, so no value can add one.
//
// Named markers become "?"; result columns map by SQL type: integers ->
// dtInt16/32/64 (tinyint dtByte), real -> dtSingle, float/double ->
// dtDouble, decimal/numeric -> dtFmtBCD, bit -> dtBoolean, character types
// -> dtWideString / dtWideMemo (long and max types) as UTF-16, date -> dtDate,
// time -> dtTime, datetime/datetime2/datetimeoffset -> dtDateTimeStamp,
// binary types -> dtBlob; anything else -> dtWideString with its text.
//
// Rows affected: a statement that gives result rows reports 0, as ODBC
// drivers count a result's rows there (so does an INSERT ... OUTPUT).

#include <string>
#include <utility>
#include <vector>

#include "ADConnDef.h"
#include "ADPhysODBCBase.h"

inline constexpr char16_t kMSSQLDriverID[] = u"MSSQL";

class TADPhysMSSQLDriverLink : public TADPhysODBCBaseDriverLink {
 public:
  // aVendorLib: the ODBC driver manager to load instead of libodbc.so.2 (a
  // file name for the library search, or a path); empty for the default.
  explicit TADPhysMSSQLDriverLink(std::string aVendorLib = {});
};

// The connection keys as ODBC attributes.
namespace mssql {

using Attributes = std::vector<std::pair<UnicodeString, UnicodeString>>;

// The SQL Server drivers looked for, in order of preference.
const std::vector<UnicodeString>& PreferredDrivers();
// The first preferred driver among the installed ones, spelled as
// installed; names compare without regard to case. Raises EADException
// naming every driver looked for when none is installed.
UnicodeString ChooseDriver(const std::vector<UnicodeString>& aInstalled);

// A value as it may stand in a connection string: in braces, with every
// "}" doubled, when it could otherwise end the attribute or add one.
UnicodeString QuoteValue(const UnicodeString& aValue);
// Splits "key=value;key={va;lue}" into pairs by the same brace rule.
Attributes SplitAttributes(const UnicodeString& aText);
// "key=value;..." with each value quoted as needed.
UnicodeString JoinAttributes(const Attributes& aAttributes);

// The ODBC connection string for the connection keys and the chosen driver.
UnicodeString ConnectionString(const TADConnectionDefParams& aParams, const UnicodeString& aDriver);

}  // namespace mssql
