#pragma once
// The "PG" driver over libpq.
//
// Connection keys, each handed to libpq only when given:
//   Server -> host, Port -> port, Database -> dbname, User_Name -> user,
//   Password -> password, LoginTimeout -> connect_timeout (seconds),
//   ApplicationName -> application_name.
//   PGAdvanced   further libpq options written as a conninfo string
//                ("sslmode=require connect_timeout=5"), parsed by libpq into
//                key/value pairs; the keys above win over the same key there.
// Values go to libpq as separate key/value pairs, so no value can add an
// option. The client encoding is always UTF8.
//
// Named markers become $1, $2, ...; each parameter is prepared with the type
// of its DataType (ftInteger int4, ftDateTime timestamp, text types text,
// blob types bytea, ...). Result columns: int2/int4/int8 -> dtInt16/32/64,
// float4/float8 -> dtSingle/dtDouble, numeric -> dtFmtBCD, bool -> dtBoolean,
// varchar/bpchar -> dtWideString, text -> dtWideMemo, timestamp/timestamptz
// -> dtDateTimeStamp, date -> dtDate, time -> dtTime, bytea -> dtBlob, every
// other type -> dtWideString holding the server's text.

#include "ADPhysIntf.h"

inline constexpr char16_t kPgDriverID[] = u"PG";

class TADPhysPgDriverLink : public TADPhysDriverLink {
 public:
  TADPhysPgDriverLink();
};
