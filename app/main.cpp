// SPDX-License-Identifier: GPL-2.0-or-later
// netskimbler: the settings, the claim of the one running instance, the splash, the windows and
// the engine in the order they need each other, then the URL service on the session bus; at
// the end the jobs are stopped, the engine ends and the settings are saved.
#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QScreen>
#include <QDeadlineTimer>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "app/activationfile.h"
#include "app/benchreport.h"
#include "app/endsignals.h"
#include "app/singleinstance.h"
#include "app/splashwindow.h"
#include "app/startrequest.h"
#include "app/urlapiservice.h"
#include "app/urlhandover.h"
#include "engine/engine.h"
#include "platform/paths.h"
#include "settings/registration.h"
#include "settings/registryinfo.h"
#include "settings/windowlayout.h"
#include "ui/basket.h"
#include "ui/mainwindow.h"
#include "ui/qtfrontend.h"

namespace {

using namespace nsk;
using namespace std::chrono_literals;

std::vector<std::string> Arguments(int argc, char** argv) {
  return std::vector<std::string>(argv + std::min(argc, 1), argv + argc);
}

// The running program's absolute path (the bus starts it from there).
std::string ProgramPath() {
  char path[4096];
  const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// A start while another instance runs: it shows nothing. URLs it was given go to the running
// instance over the bus; without URLs it ends at once. A start by the bus for a caller (the
// running instance was itself still starting when the call came) ends once the running
// instance has claimed the service name, so that the bus hands the call to it instead of
// failing it.
int StartBesideRunningInstance(int argc, char** argv, const TStartRequest& request,
                               const TEndSignals& endSignals) {
  const bool byBus = request.Switch == TStartSwitch::Automation ||
                     request.Switch == TStartSwitch::Embedding;
  if (request.URLs.empty() && !byBus) return 0;
  // Only the bus is needed here: no window, no display.
  endSignals.Unblock();
  QCoreApplication app(argc, argv);
  const std::string problem = HandURLsOver(QDBusConnection::sessionBus(), request.URLs, 15s);
  if (problem.empty() || request.URLs.empty()) return 0;
  std::fprintf(stderr, "netskimbler: cannot hand the URLs to the running program: %s\n",
               problem.c_str());
  return 1;
}

int Run(int argc, char** argv) {
  QElapsedTimer started;
  started.start();
  // Before any thread exists, so that the engine's threads never take these signals.
  const TEndSignals endSignalFd;
  const int signalFd = endSignalFd.Fd();

  TRegistryInfo settings;
  settings.LoadOptions();
  RegisterBrowserMenu();
  RegisterCompanionLibrary();

  // One instance: a second start shows nothing, not even the splash.
  const TStartRequest request = ParseStartArguments(Arguments(argc, argv));
  const TSingleInstance instance(InstanceLockPath());
  if (!instance.Owned()) return StartBesideRunningInstance(argc, argv, request, endSignalFd);

  // The bus learns at every start how to start this program for a caller.
  const std::string program = ProgramPath();
  if (request.Switch == TStartSwitch::RegServer) {
    if (WriteActivationFile(program)) return 0;
    std::fprintf(stderr, "netskimbler: cannot write %s\n", ActivationFilePath().c_str());
    return 1;
  }
  if (request.Switch == TStartSwitch::UnregServer) {
    if (RemoveActivationFile()) return 0;
    std::fprintf(stderr, "netskimbler: cannot remove %s\n", ActivationFilePath().c_str());
    return 1;
  }
  WriteActivationFile(program);

  QApplication app(argc, argv);
  QApplication::setApplicationName("netskimbler");
  QApplication::setApplicationDisplayName(QString());
  QApplication::setQuitOnLastWindowClosed(false);

  auto splash = std::make_unique<TSplashWindow>();
  splash->ShowNow();

  // The screens there are now, onto which the last session's places are brought.
  std::vector<TScreenRect> screens;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect g = screen->geometry();
    screens.push_back({g.x(), g.y(), g.width(), g.height()});
  }
  // Whether the drop window shows is known before the windows are made, so that its action
  // starts checked as it should.
  TBasketPlacement basketPlacement;
  LoadBasketPlacement(basketPlacement, screens);
  settings.BasketVisible = basketPlacement.Visible;

  // The windows. The main window sends through a pointer set once the engine exists: the
  // engine needs the window's front end as its view. The drop window follows the main
  // window's signals, so it is made right after it.
  TEngine* engine = nullptr;
  ui::TMainWindow window(settings, [&](TMonitorCommand c) {
    if (engine) engine->Send(std::move(c));
  });
  ui::TBasketWindow basket(settings, window);
  basket.Place(basketPlacement);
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
    theEngine.TakeSettings(changed);
    // A setting the user confirmed is on disk at once, so that no kill loses it.
    saveOptions();
  });

  // The look of the last session.
  TWindowLayout layout;
  LoadWindowLayout(layout, screens);
  window.ApplyLayout(layout);
  LoadToolMenu(settings.ExtToolMenu);
  window.RebuildToolsMenu();

  const TListOpened opened = theEngine.OpenList(settings.CurListFile);
  window.setWindowTitle(QString::fromStdString(opened.Load.Title));
  if (!opened.Load.Complete)
    window.Post(TFileErrorMessage{TFileProblem::Invalid, settings.CurListFile});
  theEngine.StartMonitor();
  if (settings.StartMin)
    window.showMinimized();
  else
    window.show();
  splash.reset();

  // Other programs of the session hand URLs in from now on; the calls arrive between the
  // window's events.
  auto urlService = std::make_unique<TURLAPIService>(
      [&](const std::string& url, const std::string& comment, const std::string& referer) {
        window.AcceptURL(url, comment, referer);
      },
      [&](TURLTriples triples) { window.ShowURLList(std::move(triples)); });
  if (!urlService->Register(QDBusConnection::sessionBus()))
    std::fprintf(stderr, "netskimbler: the URL service is not on the session bus\n");
  // URLs of the command line, as a file manager or a terminal passes them.
  for (const std::string& url : request.URLs) window.AcceptURL(url, "", "");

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
    SaveBasketPlacement(basket.Placement());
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
  // No call may reach the window while it ends.
  urlService.reset();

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
  SaveBasketPlacement(basket.Placement());
  bench.reset();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // An exception out of the start (a window that cannot be made) still frees the splash and
  // releases the lock on the way out.
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "netskimbler: %s\n", e.what());
    return 1;
  }
}
