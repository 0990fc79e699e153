#pragma once
// The playout database as the tests build and query it: the tables of
// tests/data/playout_schema.sql, and the export's two queries written out
// once, as the database is to receive them. Each test runs these through
// its own layer.

#include <string>
#include <vector>

#include "SysUtils.h"

namespace testsupport {

struct PlayoutTable {
  UnicodeString Name;    // "config", "items", "item_attributes", "playlistlog"
  UnicodeString Create;  // its CREATE TABLE statement
};

// The tables of the schema file, in the file's order. With temporary, each
// is made CREATE TEMPORARY TABLE, so that it belongs to the connection that
// makes it and nothing is left on a server. Raises std::runtime_error when
// the file cannot be read.
std::vector<PlayoutTable> PlayoutSchema(bool temporary = false);

// The schema-version query.
extern const char16_t kSchemaVersionQuery[];
// The play-log query in its three pieces: the base text (ending in one
// blank), the day bounds (ending in one blank) and the order.
extern const char16_t kPlayLogQueryBase[];
extern const char16_t kPlayLogDayBounds[];
extern const char16_t kPlayLogOrder[];
// The whole play-log query, with or without the day bounds.
UnicodeString PlayLogQueryText(bool withDayBounds);

}  // namespace testsupport
