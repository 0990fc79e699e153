#pragma once
// The "MSSQL" driver: Microsoft SQL Server over ODBC.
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

#include "ADConnDef.h"
#include "ADPhysODBCBase.h"

inline constexpr char16_t kMSSQLDriverID[] = u"MSSQL";

class TADPhysMSSQLDriverLink : public TADPhysODBCBaseDriverLink {
 public:
  TADPhysMSSQLDriverLink();
};

// The ODBC connection string for the connection keys and the chosen driver.
UnicodeString MSSQLConnectionString(const TADConnectionDefParams& aParams, const UnicodeString& aDriver);
