// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/benchreport.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <cstdio>

namespace {

// Interval of the probe timer in milliseconds; each tick's lateness is measured against this
// value.
constexpr int kTickMs = 10;

// Nearest rank by rounding: the index is p*(n-1)+0.5, truncated. With 5 samples, p=0.5 gives 2.5,
// so index 2 (the middle one), and p=0.99 gives 4.46, so index 4 (the largest). It takes a copy,
// so sorting leaves lateMs_ untouched. An empty list gives 0.
double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

}  // namespace

TBenchReport::TBenchReport(const QElapsedTimer& started, QWidget& window, std::string path)
    : started_(started), path_(std::move(path)) {
  window.installEventFilter(this);
  tick_.setTimerType(Qt::PreciseTimer);
  tick_.setInterval(kTickMs);
  connect(&tick_, &QTimer::timeout, this, [this] {
    // Lateness is the time since the last tick minus the interval. For example, 13.4 ms since the
    // last tick gives 3.4; a tick that fires early is clamped to 0.
    const double late = static_cast<double>(sinceTick_.nsecsElapsed()) / 1e6 - kTickMs;
    lateMs_.push_back(std::max(late, 0.0));
    sinceTick_.restart();
  });
  // Started together with the timer, so the first sample measures from construction.
  sinceTick_.start();
  tick_.start();
}

TBenchReport::~TBenchReport() {
  // The report is written only when the object is destroyed; a file that cannot be opened leaves
  // no report and no message.
  if (FILE* f = std::fopen(path_.c_str(), "w")) {
    std::fprintf(f, "first_paint_ms %lld\n", static_cast<long long>(firstPaintMs_));
    std::fprintf(f, "timer_samples %zu\n", lateMs_.size());
    std::fprintf(f, "timer_late_median_ms %.2f\n", Percentile(lateMs_, 0.5));
    std::fprintf(f, "timer_late_p99_ms %.2f\n", Percentile(lateMs_, 0.99));
    std::fprintf(f, "timer_late_max_ms %.2f\n", Percentile(lateMs_, 1.0));
    std::fclose(f);
  }
}

bool TBenchReport::eventFilter(QObject* watched, QEvent* event) {
  // Only the first Paint event is recorded; if none ever comes, -1 is written.
  if (firstPaintMs_ < 0 && event->type() == QEvent::Paint) firstPaintMs_ = started_.elapsed();
  // The event is always passed on, never swallowed.
  return QObject::eventFilter(watched, event);
}
