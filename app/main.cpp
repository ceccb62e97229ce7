// SPDX-License-Identifier: GPL-2.0-or-later
// netskimbler: the settings, the engine and the main window, in the order they need each
// other; at the end the jobs are stopped, the engine ends and the settings are saved.
#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QDeadlineTimer>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "app/benchreport.h"
#include "engine/engine.h"
#include "platform/paths.h"
#include "settings/registryinfo.h"
#include "settings/windowlayout.h"
#include "ui/mainwindow.h"
#include "ui/qtfrontend.h"

namespace {

using namespace nsk;

// SIGTERM and SIGINT become an orderly end on the window's thread, so that a kill or a log-out
// loses no setting the user confirmed.
int BlockEndSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  const int fd = ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
  if (fd < 0) pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  return fd;
}

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer started;
  started.start();
  // Before any thread exists, so that the engine's threads never take these signals.
  const int signalFd = BlockEndSignals();
  QApplication app(argc, argv);
  QApplication::setApplicationName("netskimbler");
  QApplication::setQuitOnLastWindowClosed(false);

  TRegistryInfo settings;
  settings.LoadOptions();

  // The window sends through a pointer set once the engine exists: the engine needs the
  // window's front end as its view.
  TEngine* engine = nullptr;
  ui::TMainWindow window(settings, [&](TMonitorCommand c) {
    if (engine) engine->Send(std::move(c));
  });
  ui::TQtFrontEnd front(window, window);
  TSystemClock clock;
  TDetachedLauncher launcher;
  TEngine theEngine(TEngineServices{front.EngineView(), front.EnginePost(), clock, launcher,
                                    ProgramFolder()},
                    settings);
  engine = &theEngine;
  // What the options save with: the window's settings and the list the engine works on.
  const auto saveOptions = [&] {
    TRegistryInfo toSave = settings;
    toSave.CurListFile = theEngine.Settings().Get()->CurListFile;
    toSave.SaveOptions();
  };
  window.SetSettingsChanged([&](const TRegistryInfo& changed) {
    // The engine keeps the list it works on; everything else follows the window.
    theEngine.Settings().Update([&](TRegistryInfo& s) {
      const std::string list = s.CurListFile;
      s = changed;
      s.CurListFile = list;
    });
    // A setting the user confirmed is on disk at once, so that no kill loses it.
    saveOptions();
  });

  // The look of the last session, brought onto the screens there are now.
  std::vector<TScreenRect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect g = screen->geometry();
    screens.push_back({g.x(), g.y(), g.width(), g.height()});
  }
  TWindowLayout layout;
  LoadWindowLayout(layout, screens);
  window.ApplyLayout(layout);
  LoadToolMenu(settings.ExtToolMenu);

  const TListOpened opened = theEngine.OpenList(settings.CurListFile);
  window.setWindowTitle(QString::fromStdString(opened.Load.Title));
  if (!opened.Load.Complete)
    window.Post(TFileErrorMessage{TFileProblem::Invalid, settings.CurListFile});
  theEngine.StartMonitor();
  if (settings.StartMin)
    window.showMinimized();
  else
    window.show();

  // Figures for bench/window.sh, only when asked for.
  std::unique_ptr<TBenchReport> bench;
  if (const QByteArray report = qgetenv("NETSKIMBLER_BENCH_REPORT"); !report.isEmpty())
    bench = std::make_unique<TBenchReport>(started, window, report.toStdString());

  bool ending = false;
  const auto end = [&] {
    if (ending) return;
    ending = true;
    // exit, not quit: quit asks the windows first, and the main window refuses to close.
    QApplication::exit(0);
  };
  QObject::connect(&window, &ui::TMainWindow::ExitRequested, &app, end);
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [&](QSessionManager&) {
    // The desktop session ends: what the user set must be on disk before the process goes.
    saveOptions();
    SaveWindowLayout(window.CurrentLayout());
    SaveToolMenu(settings.ExtToolMenu);
  });
  QSocketNotifier* endSignals = nullptr;
  if (signalFd >= 0) {
    endSignals = new QSocketNotifier(signalFd, QSocketNotifier::Read, &app);
    QObject::connect(endSignals, &QSocketNotifier::activated, &app, [&] {
      signalfd_siginfo info{};
      while (::read(signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      }
      end();
    });
  }

  const int status = QApplication::exec();

  // The end: every job stops (they stay resumable), the scheduler ends once they have, the
  // views it still sent are applied, and the settings are saved with the list the engine
  // ended on.
  theEngine.Send(mcStopAll{false});
  theEngine.StopMonitor();
  front.DrainNow();
  settings.CurListFile = theEngine.Settings().Get()->CurListFile;
  settings.SaveOptions();
  SaveWindowLayout(window.CurrentLayout());
  SaveToolMenu(settings.ExtToolMenu);
  bench.reset();
  if (signalFd >= 0) ::close(signalFd);
  return status;
}
