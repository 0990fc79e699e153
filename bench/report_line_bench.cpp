// Formats a million report lines from varied rows and prints lines per second,
// once appending into a reused buffer (as the export writes) and once with a
// fresh text per line. Build in Release without sanitizers to measure.

#include <chrono>
#include <cstdio>
#include <cstdint>
#include <random>
#include <vector>

#include "ReportLine.h"

namespace {

// Builds the rows from fixed pools with a fixed seed, so every run formats the same rows. The
// empty strings in the artist, composer and label pools give rows with those fields empty.
std::vector<TPlayLogRow> MakeRows(size_t count) {
  static const char* const kArtists[] = {"Herbert Grönemeyer", "Die Ärzte", "Björk", "Nena", "Udo Lindenberg",
                                         "Max Raabe & Palast Orchester", "Sportfreunde Stiller", ""};
  static const char* const kTitles[] = {"Männer", "Schrei nach Liebe", "Hyperballad", "99 Luftballons",
                                        "Sonderzug nach Pankow", "Küssen kann man nicht alleine",
                                        "Ein Kompliment", "Über sieben Brücken musst du gehn (Live 1999 Remaster)"};
  static const char* const kComposers[] = {"Herbert Grönemeyer", "Farin Urlaub", "Uwe Fahrenkrog-Petersen",
                                           "Annette Humpe", ""};
  static const char* const kLabels[] = {"Grönland Records", "Universal Music", "Sony Music Entertainment Germany",
                                        ""};
  std::mt19937_64 rng(20130930);
  std::vector<TPlayLogRow> rows;
  rows.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    TPlayLogRow r;
    r.Artist = U(kArtists[rng() % std::size(kArtists)]);
    r.Title = U(kTitles[rng() % std::size(kTitles)]);
    r.Composer = U(kComposers[rng() % std::size(kComposers)]);
    // About one row in five has no label code, when rng() % 5 is 0, and about one in seven has no
    // ISRC. The test and the value each draw their own number.
    r.LabelCode = rng() % 5 ? U("LC" + std::to_string(rng() % 100000)) : UnicodeString();
    r.Label = U(kLabels[rng() % std::size(kLabels)]);
    r.ISRC = rng() % 7 ? U("de-a" + std::to_string(10 + rng() % 90) + "-13-" + std::to_string(10000 + rng() % 90000))
                       : UnicodeString();
    // Day values from 41000 to 41999 plus a fraction of a day in millisecond steps. For example, 5
    // and 43200000 give 41005.5.
    r.Start = 41000.0 + static_cast<double>(rng() % 1000) + static_cast<double>(rng() % 86400000) / 86400000.0;
    r.Item = static_cast<int32_t>(rng() % 200000);
    r.PlayedDuration = static_cast<double>(rng() % 600000) / 1000.0;
    r.ItemDuration = static_cast<double>(rng() % 600);
    rows.push_back(std::move(r));
  }
  return rows;
}

}  // namespace

int main() {
  constexpr size_t kLines = 1'000'000;
  // 4096 rows are cycled through i % rows.size() for the million lines, so building rows stays out
  // of the timed loops.
  const std::vector<TPlayLogRow> rows = MakeRows(4096);
  const UnicodeString sndmeld = u"wdr", sender = u"1live";
  using Clock = std::chrono::steady_clock;

  // Appending, with the buffer handed on every 1024 lines as a writer would.
  UnicodeString buffer;
  // Sized for 1024 lines of about 320 units each, the batch that is cleared below.
  buffer.reserve(1024 * 320);
  uint64_t checksum = 0;
  auto t0 = Clock::now();
  for (size_t i = 0; i < kLines; ++i) {
    AppendPlayLogRecord(buffer, sndmeld, sender, rows[i % rows.size()]);
    // At i = 1023, 2047 and so on, the batch is folded into the checksum and cleared. Reading a
    // unit of the output keeps the formatting from being optimised away.
    if (i % 1024 == 1023) {
      checksum += buffer.size() + buffer[buffer.size() / 2];
      buffer.clear();
    }
  }
  // Takes in the 1000000 % 1024 = 576 lines still in the buffer.
  checksum += buffer.size();
  const double appendSecs = std::chrono::duration<double>(Clock::now() - t0).count();

  // A fresh text per line.
  t0 = Clock::now();
  for (size_t i = 0; i < kLines; ++i) {
    const TPlayLogRow& r = rows[i % rows.size()];
    const UnicodeString line = FormatPlayLogRecord(sndmeld, sender, r.Start, r.Item, r.PlayedDuration, r.Artist,
                                                   r.Title, r.ItemDuration, r.Composer, r.LabelCode, r.Label, r.ISRC);
    checksum += line.size() + line[line.size() / 3];
  }
  const double freshSecs = std::chrono::duration<double>(Clock::now() - t0).count();

  std::printf("AppendPlayLogRecord: %.0f lines/s (%.3f s for %zu lines)\n", kLines / appendSecs, appendSecs, kLines);
  std::printf("FormatPlayLogRecord: %.0f lines/s (%.3f s for %zu lines)\n", kLines / freshSecs, freshSecs, kLines);
  std::printf("checksum %llu\n", static_cast<unsigned long long>(checksum));
  return 0;
}
