// SPDX-License-Identifier: GPL-2.0-or-later
// The actions after the last job: the order of the steps, the hang-up and power-off against
// stand-in NetworkManager and logind services on a private bus of the test's own (never the
// machine's system bus), the bounds on their waits, and the window's end with the
// shut-down countdown.
#include "ui/completion.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QDBusConnectionInterface>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "tests/support/process.h"
#include "tests/support/tempdir.h"
#include "ui/dialogs/shutdowndialog.h"
#include "ui/mainwindow.h"

namespace nsk::ui {
namespace {

using namespace std::chrono_literals;
using TClock = std::chrono::steady_clock;

// Before anything can open the system bus: should code under test reach for it by mistake,
// it finds no bus at all rather than the machine's services.
const bool kNoSystemBus = [] {
  ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/netskimbler-test-no-bus", 1);
  return true;
}();

// The python3-dbus and python3-gi packages serve the distribution's interpreter.
constexpr const char* kPython = "/usr/bin/python3";

// Stand-ins for NetworkManager and logind. argv: log file, bus address, configuration (JSON):
//   connections: [{"type": ..., "bluetooth": ...}] the active connections, in order
//   services: which names to own ("nm", "logind")
//   silent: methods that are received (and logged) but never answered
//   delay_ms: {method: ms} answers sent that much later
// Every call is logged as one line: time, method, arguments. A deactivated connection leaves
// the active list.
constexpr const char* kMockServices = R"PY(
import json, sys, time
import dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib

log_path, address, config = sys.argv[1], sys.argv[2], json.loads(sys.argv[3])
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.bus.BusConnection(address)
silent = set(config.get("silent", []))
delay_ms = config.get("delay_ms", {})

NM = "org.freedesktop.NetworkManager"
ACTIVE = NM + ".Connection.Active"
BASE = "/org/freedesktop/NetworkManager"

def record(*fields):
    with open(log_path, "a") as f:
        f.write("%.6f %s\n" % (time.time(), " ".join(str(x) for x in fields)))

def reply(method, ok, *values):
    if method in silent:
        return
    def send():
        ok(*values)
        return False
    if delay_ms.get(method):
        GLib.timeout_add(delay_ms[method], send)
    else:
        send()

class Mock(dbus.service.Object):
    def __init__(self, path, props=None, settings=None):
        dbus.service.Object.__init__(self, bus, path)
        self.path, self.props, self.settings = path, props or {}, settings

    @dbus.service.method("org.freedesktop.DBus.Properties", in_signature="ss",
                         out_signature="v", async_callbacks=("ok", "err"))
    def Get(self, interface, name, ok, err):
        record("Get", self.path, interface, name)
        value = self.props.get((str(interface), str(name)))
        if value is None:
            err(dbus.exceptions.DBusException(
                "no property", name="org.freedesktop.DBus.Error.InvalidArgs"))
            return
        reply("Get", ok, value() if callable(value) else value)

    @dbus.service.method(NM, in_signature="o", out_signature="", async_callbacks=("ok", "err"))
    def DeactivateConnection(self, active, ok, err):
        record("DeactivateConnection", active)
        if str(active) in actives:
            actives.remove(str(active))
        reply("DeactivateConnection", ok)

    @dbus.service.method(NM + ".Settings.Connection", in_signature="",
                         out_signature="a{sa{sv}}", async_callbacks=("ok", "err"))
    def GetSettings(self, ok, err):
        record("GetSettings", self.path)
        reply("GetSettings", ok, self.settings)

    @dbus.service.method("org.freedesktop.login1.Manager", in_signature="b",
                         out_signature="", async_callbacks=("ok", "err"))
    def PowerOff(self, interactive, ok, err):
        record("PowerOff", "true" if interactive else "false")
        reply("PowerOff", ok)

objects, names, actives = [], [], []
services = config.get("services", [])
if "nm" in services:
    for i, c in enumerate(config.get("connections", []), 1):
        active = "%s/ActiveConnection/%d" % (BASE, i)
        stored = "%s/Settings/%d" % (BASE, i)
        actives.append(active)
        sections = {"connection": dbus.Dictionary({"type": c["type"]}, signature="sv")}
        if c.get("bluetooth"):
            sections["bluetooth"] = dbus.Dictionary({"type": c["bluetooth"]}, signature="sv")
        objects.append(Mock(active, {(ACTIVE, "Type"): dbus.String(c["type"]),
                                     (ACTIVE, "Connection"): dbus.ObjectPath(stored)}))
        objects.append(Mock(stored, settings=dbus.Dictionary(sections, signature="sa{sv}")))
    objects.append(Mock(BASE, {(NM, "ActiveConnections"):
                               lambda: dbus.Array(actives, signature="o")}))
    names.append(dbus.service.BusName(NM, bus))
if "logind" in services:
    objects.append(Mock("/org/freedesktop/login1"))
    names.append(dbus.service.BusName("org.freedesktop.login1", bus))
GLib.MainLoop().run()
)PY";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A started program, ended (SIGTERM, then reaped) when the object goes.
class TChild final {
 public:
  TChild() = default;
  explicit TChild(const std::vector<std::string>& argv) {
    if (test::SpawnProgram(pid_, argv, {}, nullptr) != 0) pid_ = -1;
  }
  TChild(TChild&& other) noexcept : pid_(std::exchange(other.pid_, -1)) {}
  TChild& operator=(TChild&& other) noexcept {
    std::swap(pid_, other.pid_);
    return *this;
  }
  ~TChild() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  bool Started() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
};

// A private message bus of the test's own, and the stand-in services on it when asked for.
class CompletionBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    address_ = "unix:path=" + dir_.File("bus");
    std::ofstream(dir_.File("bus.conf"))
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>"
        << address_
        << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
           "<allow own=\"*\"/></policy></busconfig>\n";
    std::ofstream(dir_.File("mock.py")) << kMockServices;
    daemon_ = TChild({"/usr/bin/dbus-daemon", "--nofork", "--nopidfile",
                      "--config-file=" + dir_.File("bus.conf")});
    ASSERT_TRUE(daemon_.Started());
    static std::atomic<int> serial{0};
    name_ = QStringLiteral("completion-test-%1").arg(++serial);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          bus_ = std::make_unique<QDBusConnection>(
              QDBusConnection::connectToBus(QString::fromStdString(address_), name_));
          if (bus_->isConnected()) return true;
          bus_.reset();
          QDBusConnection::disconnectFromBus(name_);
          return false;
        },
        10000))
        << "the private bus did not come up";
  }

  void TearDown() override {
    bus_.reset();
    QDBusConnection::disconnectFromBus(name_);
    mock_ = TChild();
    daemon_ = TChild();
  }

  // Starts the stand-in services with the configuration and waits until they own their names.
  void StartMock(const std::string& config, std::vector<QString> owned) {
    mock_ = TChild({kPython, dir_.File("mock.py"), Log(), address_, config});
    ASSERT_TRUE(mock_.Started());
    for (const QString& name : owned)
      ASSERT_TRUE(QTest::qWaitFor(
          [&] { return bus_->interface()->isServiceRegistered(name).value(); }, 15000))
          << name.toStdString() << " did not come up";
  }

  std::string Log() const { return dir_.File("calls.log"); }

  // The logged calls without their times, in the order they came.
  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    std::istringstream lines(ReadAll(Log()));
    for (std::string line; std::getline(lines, line);)
      calls.push_back(line.substr(line.find(' ') + 1));
    return calls;
  }

  // Only the calls that act: deactivations and power-offs.
  std::vector<std::string> Actions() const {
    std::vector<std::string> actions;
    for (const std::string& call : Calls())
      if (call.starts_with("DeactivateConnection") || call.starts_with("PowerOff"))
        actions.push_back(call);
    return actions;
  }

  const QDBusConnection& Bus() const { return *bus_; }

  test::TTempDir dir_;
  std::string address_;
  QString name_;
  TChild daemon_;
  TChild mock_;
  std::unique_ptr<QDBusConnection> bus_;
};

const QString kNM = QStringLiteral("org.freedesktop.NetworkManager");
const QString kLogind = QStringLiteral("org.freedesktop.login1");

std::string Deactivated(int n) {
  return "DeactivateConnection /org/freedesktop/NetworkManager/ActiveConnection/" +
         std::to_string(n);
}

// ---- which steps run, in which order ----

struct TStepsCase {
  TCompletionFlags Flags;
  std::vector<TCompletionStep> Steps;
};

TEST(CompletionStepsTest, HangUpFirstAndShutDownBeforeExit) {
  using enum TCompletionStep;
  const TStepsCase cases[] = {
      {{false, false, false}, {}},
      {{true, false, false}, {HangUp}},
      {{false, true, false}, {ShutDown}},
      {{false, false, true}, {Exit}},
      {{true, true, false}, {HangUp, ShutDown}},
      {{true, false, true}, {HangUp, Exit}},
      {{false, true, true}, {ShutDown}},
      {{true, true, true}, {HangUp, ShutDown}},
  };
  for (const TStepsCase& c : cases)
    EXPECT_EQ(CompletionSteps(c.Flags), c.Steps)
        << "hang " << c.Flags.HangAfter << " shut " << c.Flags.ShutAfter << " exit "
        << c.Flags.ExitAfter;
}

// The hang-up runs off the window's thread: the window handles its events meanwhile, the
// exit waits for the hang-up's end, and a second notice during the hang-up runs nothing.
TEST(CompletionTest, ExitWaitsForTheHangUpWhileTheWindowKeepsRunning) {
  std::mutex mutex;
  std::vector<std::string> events;
  const auto note = [&](const std::string& e) {
    std::lock_guard lock(mutex);
    events.push_back(e);
  };
  const auto actions = [&] {
    TCompletion::TActions a;
    a.HangUp = [&] {
      std::this_thread::sleep_for(400ms);
      note("hang-up ended");
    };
    a.ShutDown = [&] { note("shut-down"); };
    a.Exit = [&] { note("exit"); };
    return a;
  };
  TCompletion completion;
  completion.AllDone({true, false, true}, actions());
  EXPECT_TRUE(completion.Running());
  QTimer::singleShot(50, [&] { note("window event"); });
  QTest::qWait(100);
  completion.AllDone({true, false, true}, actions());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !completion.Running(); }, 5000));
  QTest::qWait(100);
  std::lock_guard lock(mutex);
  EXPECT_EQ(events, (std::vector<std::string>{"window event", "hang-up ended", "exit"}));
}

// ---- the hang-up and the power-off against the stand-ins ----

TEST_F(CompletionBusTest, HangUpEndsOnlyTheDialUpConnections) {
  StartMock(R"({"services": ["nm"], "connections": [
      {"type": "802-3-ethernet"}, {"type": "gsm"}, {"type": "802-11-wireless"},
      {"type": "cdma"}, {"type": "bluetooth", "bluetooth": "panu"}, {"type": "pppoe"},
      {"type": "vpn"}, {"type": "bluetooth", "bluetooth": "dun"}, {"type": "adsl"}]})",
            {kNM});
  HangUp(Bus());
  EXPECT_EQ(Actions(), (std::vector<std::string>{Deactivated(2), Deactivated(4), Deactivated(6),
                                                 Deactivated(8), Deactivated(9)}));
}

TEST_F(CompletionBusTest, PowerOffAsksLogindNotInteractive) {
  StartMock(R"({"services": ["logind"]})", {kLogind});
  PowerOff(Bus());
  EXPECT_EQ(Actions(), std::vector<std::string>{"PowerOff false"});
}

// Whatever the services do, the calls return by their bounds and report nothing.
struct TBoundCase {
  const char* Name;
  const char* Mock;  // nullptr: nothing on the bus
  bool PowerOffCall;  // PowerOff, else HangUp
  std::chrono::milliseconds Bound;
  const char* Received;  // a call the stand-in must have received ("" for none)
};

TEST_F(CompletionBusTest, CallsReturnByTheirBoundWhateverTheServicesDo) {
  const TBusBounds bounds{300ms, 1000ms};
  const TBoundCase cases[] = {
      {"no service, hang-up", nullptr, false, 300ms, ""},
      {"no service, power-off", nullptr, true, 300ms, ""},
      {"network manager never answers", R"({"services": ["nm"], "silent": ["Get"]})", false,
       bounds.PerCall, "Get /org/freedesktop/NetworkManager"},
      {"deactivation never answered",
       R"({"services": ["nm"], "silent": ["DeactivateConnection"], "connections": [
           {"type": "gsm"}, {"type": "cdma"}, {"type": "pppoe"}, {"type": "adsl"}]})",
       false, bounds.Whole, "DeactivateConnection"},
      // Each answer in time, but many of them: the whole bound ends the hang-up.
      {"slow network manager",
       R"({"services": ["nm"], "delay_ms": {"Get": 250}, "connections": [
           {"type": "gsm"}, {"type": "gsm"}, {"type": "gsm"}, {"type": "gsm"},
           {"type": "gsm"}, {"type": "gsm"}, {"type": "gsm"}, {"type": "gsm"}]})",
       false, bounds.Whole, "Get /org/freedesktop/NetworkManager/ActiveConnection/1"},
      {"logind never answers", R"({"services": ["logind"], "silent": ["PowerOff"]})", true,
       bounds.PerCall, "PowerOff false"},
  };
  for (const TBoundCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::remove(Log().c_str());
    if (c.Mock)
      StartMock(c.Mock, {std::string(c.Mock).find("logind") != std::string::npos ? kLogind
                                                                                   : kNM});
    const auto start = TClock::now();
    if (c.PowerOffCall)
      PowerOff(Bus(), bounds.PerCall);
    else
      HangUp(Bus(), bounds);
    const auto took = TClock::now() - start;
    EXPECT_LT(took, c.Bound + 400ms);
    if (*c.Received) {
      bool seen = false;
      for (const std::string& call : Calls()) seen = seen || call.starts_with(c.Received);
      EXPECT_TRUE(seen) << "the stand-in never received " << c.Received;
    }
    mock_ = TChild();
    // The names go with the stand-in before the next case starts its own.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return !Bus().interface()->isServiceRegistered(kNM).value() &&
                 !Bus().interface()->isServiceRegistered(kLogind).value();
        },
        5000));
  }
}

TEST_F(CompletionBusTest, NoBusAtAllReturnsAtOnce) {
  const QString name = QStringLiteral("completion-test-nowhere");
  const QDBusConnection nowhere = QDBusConnection::connectToBus(
      QString::fromStdString("unix:path=" + dir_.File("nothing-here")), name);
  const auto start = TClock::now();
  HangUp(nowhere);
  PowerOff(nowhere);
  EXPECT_LT(TClock::now() - start, 200ms);
  QDBusConnection::disconnectFromBus(name);
}

// ---- the window's end ----

// A window that handles the completion's messages as the main window does.
class TCompletionWindow final : public QWidget, public TWindowPost {
 public:
  TCompletionWindow(TCompletionFlags flags, const QDBusConnection& bus)
      : flags_(flags), bus_(bus) {}
  void Post(TWindowMessage message) override {
    HandleCompletionMessage(*this, *this, message, flags_, [this] { ++exits; }, bus_);
  }
  std::vector<TShutdownDialog*> Countdowns() const {
    std::vector<TShutdownDialog*> shown;
    for (TShutdownDialog* d :
         findChildren<TShutdownDialog*>(QString(), Qt::FindDirectChildrenOnly))
      if (d->isVisible()) shown.push_back(d);
    return shown;
  }
  int exits = 0;

 private:
  TCompletionFlags flags_;
  QDBusConnection bus_;
};

TEST_F(CompletionBusTest, AllFlagsHangUpTheModemThenCountDownThenPowerOffOnce) {
  StartMock(R"({"services": ["nm", "logind"], "connections": [
      {"type": "802-3-ethernet"}, {"type": "gsm"}]})",
            {kNM, kLogind});
  TCompletionWindow window({true, true, true}, Bus());
  window.show();
  window.Post(TAllDoneMessage{});
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.Countdowns().size() == 1; }, 8000));
  EXPECT_EQ(Actions(), std::vector<std::string>{Deactivated(2)});

  // A second notice and a second request while the countdown shows open no second one.
  window.Post(TAllDoneMessage{});
  window.Post(TShutDownMessage{});
  QTest::qWait(1500);
  ASSERT_EQ(window.Countdowns().size(), 1U);
  EXPECT_EQ(Actions(), std::vector<std::string>{Deactivated(2)});

  window.Countdowns().front()->accept();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Actions().size() == 2; }, 5000));
  QTest::qWait(500);
  EXPECT_EQ(Actions(), (std::vector<std::string>{Deactivated(2), "PowerOff false"}));
  EXPECT_EQ(window.exits, 0) << "the shut-down takes the exit's place";
}

TEST_F(CompletionBusTest, HangUpThenExitWithoutShutDown) {
  StartMock(R"({"services": ["nm", "logind"], "connections": [
      {"type": "pppoe"}, {"type": "802-11-wireless"}]})",
            {kNM, kLogind});
  TCompletionWindow window({true, false, true}, Bus());
  window.Post(TAllDoneMessage{});
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.exits == 1; }, 8000));
  EXPECT_EQ(Actions(), std::vector<std::string>{Deactivated(1)}) << "hang-up before exit";
  QTest::qWait(300);
  EXPECT_EQ(window.exits, 1);
  EXPECT_TRUE(window.Countdowns().empty());
}

TEST_F(CompletionBusTest, TheMainWindowHangsUpThenPowersOffOnceAsItsCheckItemsSay) {
  StartMock(R"({"services": ["nm", "logind"], "connections": [{"type": "gsm"}]})",
            {kNM, kLogind});
  TRegistryInfo settings;
  TMainWindow window(settings, [](TMonitorCommand) {});
  window.UseBus(Bus());
  int exits = 0;
  QObject::connect(&window, &TMainWindow::ExitRequested, [&] { ++exits; });
  window.show();
  // The user checks automatic shut-down and hang-up in the menu.
  window.Action(31)->trigger();
  window.Action(32)->trigger();
  ASSERT_TRUE(settings.ShutAfter && settings.HangAfter);

  window.Post(TAllDoneMessage{});
  TShutdownDialog* countdown = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    countdown = window.findChild<TShutdownDialog*>();
    return countdown && countdown->isVisible();
  }, 8000));
  EXPECT_EQ(Actions(), std::vector<std::string>{Deactivated(1)}) << "the hang-up comes first";
  countdown->accept();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Actions().size() == 2; }, 5000));
  QTest::qWait(500);
  EXPECT_EQ(Actions(), (std::vector<std::string>{Deactivated(1), "PowerOff false"}));
  EXPECT_EQ(exits, 0);
}

}  // namespace
}  // namespace nsk::ui
