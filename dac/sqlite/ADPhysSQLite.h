#pragma once
// The "SQLite" driver over the system's sqlite3 library.
//
// Connection keys:
//   Database     the database file; empty or absent: a private in-memory
//                database (":memory:").
//   OpenMode     absent, "CreateUTF8" or "CreateUTF16": read-write, the file
//                is created empty when missing; "ReadWrite": an existing file
//                only; "ReadOnly": an existing file, read only. Compared
//                without case; any other value raises EADException.
//   BusyTimeout  milliseconds to wait for a locked database (default 10000).
//
// Columns take their data type from the declared type (see the mapping in
// SQLiteTypes.h), expressions without a declared type from the storage
// class of their first row. Date-time parameters are sent as text
// "YYYY-MM-DD HH:MM:SS[.SSS]". The engine is linked into the program.

#include "ADPhysIntf.h"

inline constexpr char16_t kSQLiteDriverID[] = u"SQLite";

class TADPhysSQLiteDriverLink : public TADPhysDriverLink {
 public:
  TADPhysSQLiteDriverLink();
};
