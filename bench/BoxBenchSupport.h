#pragma once
// What the two benchmarks of the report box share: a measurement in a child
// process of its own, the process's resident memory, and a watcher that
// answers the report box as soon as it is ready.

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <type_traits>

#include "ReportView.h"

namespace boxbench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// A line of /proc/self/status in KiB ("VmRSS", "VmHWM"); 0 when missing.
inline long StatusKiB(const char* key) {
  std::ifstream status("/proc/self/status");
  const std::string prefix = std::string(key) + ":";
  for (std::string line; std::getline(status, line);)
    if (line.compare(0, prefix.size(), prefix) == 0) return std::atol(line.c_str() + prefix.size());
  return 0;
}
inline long RssKiB() { return StatusKiB("VmRSS"); }
inline long PeakRssKiB() { return StatusKiB("VmHWM"); }
// Sets the peak to the present resident memory, so that the peak read later
// belongs to what ran in between.
inline bool ResetPeakRss() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

// Runs fn (returning a trivially copyable result) in a child process and
// hands its result back; ok is false when the child died without one.
template <class TResult, class F>
TResult InChild(F fn, bool& ok) {
  static_assert(std::is_trivially_copyable_v<TResult>);
  std::fflush(nullptr);
  int fds[2];
  if (pipe(fds) != 0) std::exit(1);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    const TResult r = fn();
    if (write(fds[1], &r, sizeof r) != static_cast<ssize_t>(sizeof r)) _exit(1);
    std::fflush(nullptr);
    _exit(0);
  }
  close(fds[1]);
  TResult r{};
  ok = read(fds[0], &r, sizeof r) == static_cast<ssize_t>(sizeof r);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

// Watches the application for the report box. The box counts as ready once
// its view has drawn for the first time and the event loop has come round
// again; then the time is taken and the box is answered with OK, as a user
// would close it at once.
class TReportBoxAnswerer : public QObject {
 public:
  TReportBoxAnswerer() { qApp->installEventFilter(this); }
  ~TReportBoxAnswerer() override { qApp->removeEventFilter(this); }

  // Time at which the box was ready, once it has been.
  bool Answered() const { return fAnswered; }
  Clock::time_point ReadyAt() const { return fReadyAt; }
  // Resident memory when the box was ready.
  long RssAtReadyKiB() const { return fRssAtReadyKiB; }
  void Reset() { fPending = fAnswered = false; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::Paint && !fPending) {
      auto* port = qobject_cast<QWidget*>(watched);
      if (port && qobject_cast<TReportView*>(port->parentWidget())) {
        fPending = true;
        QDialog* box = qobject_cast<QDialog*>(port->window());
        QTimer::singleShot(0, this, [this, box] {
          fReadyAt = Clock::now();
          fRssAtReadyKiB = RssKiB();
          fAnswered = true;
          if (box) box->accept();
        });
      }
    }
    return false;
  }

 private:
  bool fPending = false, fAnswered = false;
  Clock::time_point fReadyAt;
  long fRssAtReadyKiB = 0;
};

}  // namespace boxbench
