// The export run's two SQL texts are exactly the ones the database is to
// receive, and the ones the SQL-layer and driver tests run.
#include <gtest/gtest.h>

#include "ExportRun.h"
#include "PlayoutDatabase.h"

namespace {

TEST(ExportQueries, SchemaVersionQueryIsTheKnownText) {
  EXPECT_EQ(UnicodeString(SchemaVersionQuery), testsupport::kSchemaVersionQuery);
}

// Only a period index above 0 puts in the day bounds; "Alle" (0) and no
// selection (-1) leave them out.
TEST(ExportQueries, PlayLogQueryHasTheDayBoundsForAPeriodOnly) {
  const std::pair<int, bool> cases[] = {{-1, false}, {0, false}, {1, true}, {5, true}, {11, true}};
  for (const auto& [periodIndex, withDayBounds] : cases) {
    SCOPED_TRACE("period index " + std::to_string(periodIndex));
    EXPECT_EQ(Utf16ToUtf8(PlayLogQuery(periodIndex)), Utf16ToUtf8(testsupport::PlayLogQueryText(withDayBounds)));
  }
}

}  // namespace
