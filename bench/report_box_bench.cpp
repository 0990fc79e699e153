// Times how long the report box takes to open for 20,000 and 200,000 lines
// of 303 characters (a month and a year of plays). Runs offscreen when there
// is no display.
//
//   report_box_bench [lines ...]

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "QtMessageBoxes.h"

int main(int argc, char** argv) {
  if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {20000, 200000};
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  for (int lines : sizes) {
    TStringList report;
    const UnicodeString line(303, u'X');
    for (int i = 0; i < lines; ++i) report.Add(line);
    const auto start = std::chrono::steady_clock::now();
    QTimer::singleShot(0, [&] {
      // The first event after the box is shown: it is open and laid out.
      const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::printf("%8d lines: box open after %.3f s\n", lines, s);
      if (QWidget* box = QApplication::activeModalWidget()) box->close();
    });
    TQtMessageBoxes().ShowReport(u"Tramovix", report);
  }
  std::printf("targets: well under 1 s for 20000 lines, a few seconds for 200000\n");
  return 0;
}
