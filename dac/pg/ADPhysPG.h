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
// libpq is loaded at run time ("libpq.so.5", through the system's ordinary
// library search) when the first connection is made; when it cannot be
// loaded, making the connection raises EADException "Cannot load vendor
// library [libpq.so.5]: <reason>".
//
// Named markers become $1, $2, ...; each parameter is prepared with the type
// of its DataType (ftInteger int4, ftDateTime timestamp, text types text,
// blob types bytea, ...). Result columns: int2/int4/int8 -> dtInt16/32/64,
// float4/float8 -> dtSingle/dtDouble, numeric -> dtFmtBCD, bool -> dtBoolean,
// varchar/bpchar -> dtWideString, text -> dtWideMemo, timestamp/timestamptz
// -> dtDateTimeStamp, date -> dtDate, time -> dtTime, bytea -> dtBlob, every
// other type -> dtWideString holding the server's text.

#include <string>
#include <utility>
#include <vector>

#include "ADPhysIntf.h"

inline constexpr char16_t kPgDriverID[] = u"PG";

class TADPhysPgDriverLink : public TADPhysDriverLink {
 public:
  // aVendorLib: the client library to load instead of libpq.so.5 (a file
  // name for the library search, or a path); empty for the default.
  explicit TADPhysPgDriverLink(std::string aVendorLib = {});
};

namespace pg {

// Client-library options in the order they are handed over. Each value is
// passed to PQconnectdbParams as it stands: nothing is parsed out of it.
using Options = std::vector<std::pair<std::string, std::string>>;

// The PGAdvanced key's options, written as a conninfo string ("sslmode=require
// options='-c x=y'"), parsed by the client library (aVendorLib as for the
// link). Raises EADException when libpq cannot parse them, with a message
// that shows nothing of the text (it may hold a password).
Options ParseAdvancedOptions(const std::string& aConninfo, const std::string& aVendorLib = {});

}  // namespace pg
