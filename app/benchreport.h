// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <string>
#include <vector>

// Figures for the benchmarks in bench/, taken only when NETSKIMBLER_BENCH_REPORT names a file:
// the time from the program's start to the main window's first paint, and how late a 10 ms
// timer on the window's thread fires (its lateness is what a user feels as a sluggish
// window). Written to the file when the program ends.
class TBenchReport final : public QObject {
 public:
  // started: a timer started when main began.
  TBenchReport(const QElapsedTimer& started, QWidget& window, std::string path);
  ~TBenchReport() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  const QElapsedTimer& started_;
  std::string path_;
  qint64 firstPaintMs_ = -1;
  QTimer tick_;
  QElapsedTimer sinceTick_;
  std::vector<double> lateMs_;
};
