// The report box alone: time from the call until the box is ready (shown and
// drawn), and the memory it takes, for reports of 100,000 and 1,000,000
// report lines (303 characters of several scripts, as a year of plays).
// Runs offscreen when there is no display. Each size in a child process of
// its own; the median of the runs is printed.
//
//   report_box_bench [--runs N] [lines ...]      default: 3 runs, 100000 1000000

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BoxBenchSupport.h"
#include "QtMessageBoxes.h"

using namespace boxbench;

namespace {

struct TResult {
  double ReadySeconds;
  long ListKiB;       // the report list's own resident memory
  long BoxGrowthKiB;  // peak while the box was open, over the memory before it
  double ReportMiB;   // the report as UTF-16 text
  bool Answered;
};

// A report line of 303 UTF-16 units: Latin with umlauts, Cyrillic, Greek, CJK
// and an emoji, numbered so that no two lines are alike.
UnicodeString ReportLine(int n) {
  UnicodeString line = u"MDR1   SEND1     01012025" + Utf8ToUtf16(std::to_string(n));
  line += u" DIE ÄRZTE – SCHREI NACH LIEBE МУМИЙ ТРОЛЛЬ ΚΑΛΗΜΕΡΑ 東京の夜 🎵 ";
  line.resize(303, u' ');
  return line;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  int runs = 3;
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--runs" && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else
      sizes.push_back(std::atoi(argv[i]));
  }
  if (sizes.empty()) sizes = {100000, 1000000};

  std::printf("%10s %10s %10s %12s %12s\n", "lines", "ready s", "list MiB", "box MiB", "report MiB");
  for (int lines : sizes) {
    std::vector<double> ready, list, box;
    double reportMiB = 0;
    for (int run = 0; run < runs; ++run) {
      bool ok = false;
      const TResult r = InChild<TResult>(
          [&] {
            TResult result{};
            int qtArgc = 1;
            QApplication app(qtArgc, argv);
            const long start = RssKiB();
            TStringList report;
            size_t units = 0;
            for (int i = 0; i < lines; ++i) {
              const UnicodeString line = ReportLine(i);
              units += line.size() + 2;
              report.Add(line);
            }
            result.ReportMiB = static_cast<double>(units) * 2 / (1 << 20);
            const long before = RssKiB();
            result.ListKiB = before - start;
            ResetPeakRss();
            TReportBoxAnswerer answerer;
            const auto t0 = Clock::now();
            TQtMessageBoxes().ShowReport(u"Tramovix", report);
            result.Answered = answerer.Answered();
            result.ReadySeconds = Seconds(t0, answerer.ReadyAt());
            result.BoxGrowthKiB = PeakRssKiB() - before;
            return result;
          },
          ok);
      if (!ok || !r.Answered) {
        std::fprintf(stderr, "%d lines: the box did not open\n", lines);
        return 1;
      }
      ready.push_back(r.ReadySeconds);
      list.push_back(r.ListKiB / 1024.0);
      box.push_back(r.BoxGrowthKiB / 1024.0);
      reportMiB = r.ReportMiB;
    }
    std::printf("%10d %10.3f %10.1f %12.1f %12.1f\n", lines, Median(ready), Median(list), Median(box), reportMiB);
  }
  std::printf("medians of %d runs; target: box ready in < 1 s for 1000000 lines\n", runs);
  return 0;
}
