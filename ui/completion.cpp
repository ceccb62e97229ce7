// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/completion.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QMap>
#include <QMetaObject>
#include <QThread>
#include <QVariantMap>
#include <QWidget>

#include "ui/dialogs/shutdowndialog.h"

namespace nsk::ui {

namespace {

using TClock = std::chrono::steady_clock;

const QString kNetworkManager = QStringLiteral("org.freedesktop.NetworkManager");
const QString kNetworkManagerPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kActiveConnection = QStringLiteral("org.freedesktop.NetworkManager.Connection.Active");
const QString kSettingsConnection =
    QStringLiteral("org.freedesktop.NetworkManager.Settings.Connection");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// One blocking call that ends by the deadline: its timeout is the per-call bound or what is
// left of the whole, whichever is shorter. Nothing when the time is up, the call failed or
// no answer came in time.
std::optional<QDBusMessage> CallBy(const QDBusConnection& bus, QDBusMessage call,
                                   TClock::time_point deadline,
                                   std::chrono::milliseconds perCall) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now());
  if (left.count() <= 0) return std::nullopt;
  const auto timeout = std::min(left, perCall);
  // A service that is not running is not started only to be asked.
  call.setAutoStartService(false);
  QDBusMessage reply = bus.call(call, QDBus::Block, static_cast<int>(timeout.count()));
  if (reply.type() != QDBusMessage::ReplyMessage) return std::nullopt;
  return reply;
}

// A property of a NetworkManager object, as the variant it came in (nothing on failure).
std::optional<QVariant> Property(const QDBusConnection& bus, const QString& path,
                                 const QString& interface, const QString& name,
                                 TClock::time_point deadline, std::chrono::milliseconds perCall) {
  QDBusMessage get = QDBusMessage::createMethodCall(kNetworkManager, path, kProperties,
                                                    QStringLiteral("Get"));
  get << interface << name;
  const auto reply = CallBy(bus, get, deadline, perCall);
  if (!reply || reply->arguments().isEmpty()) return std::nullopt;
  return qvariant_cast<QDBusVariant>(reply->arguments().constFirst()).variant();
}

// The bluetooth.type setting ("dun", "panu", ...) of an active connection; empty when it
// cannot be read.
QString BluetoothType(const QDBusConnection& bus, const QString& activePath,
                      TClock::time_point deadline, std::chrono::milliseconds perCall) {
  const auto settingsPath = Property(bus, activePath, kActiveConnection,
                                     QStringLiteral("Connection"), deadline, perCall);
  if (!settingsPath) return {};
  const QString path = qdbus_cast<QDBusObjectPath>(*settingsPath).path();
  if (path.isEmpty()) return {};
  const QDBusMessage getSettings = QDBusMessage::createMethodCall(
      kNetworkManager, path, kSettingsConnection, QStringLiteral("GetSettings"));
  const auto reply = CallBy(bus, getSettings, deadline, perCall);
  if (!reply || reply->arguments().isEmpty()) return {};
  const auto settings = qdbus_cast<QMap<QString, QVariantMap>>(reply->arguments().constFirst());
  return settings.value(QStringLiteral("bluetooth")).value(QStringLiteral("type")).toString();
}

}  // namespace

bool IsDialUpConnection(const QString& type, const QString& bluetoothType) {
  static const QStringList kDialUp = {QStringLiteral("gsm"), QStringLiteral("cdma"),
                                      QStringLiteral("pppoe"), QStringLiteral("adsl")};
  if (kDialUp.contains(type)) return true;
  return type == QLatin1String("bluetooth") && bluetoothType == QLatin1String("dun");
}

void HangUp(const QDBusConnection& bus, TBusBounds bounds) {
  if (!bus.isConnected()) return;
  const auto deadline = TClock::now() + bounds.Whole;
  const auto active = Property(bus, kNetworkManagerPath, kNetworkManager,
                               QStringLiteral("ActiveConnections"), deadline, bounds.PerCall);
  if (!active) return;
  for (const QDBusObjectPath& connection : qdbus_cast<QList<QDBusObjectPath>>(*active)) {
    const auto type = Property(bus, connection.path(), kActiveConnection, QStringLiteral("Type"),
                               deadline, bounds.PerCall);
    if (!type) continue;
    const QString kind = type->toString();
    const QString bluetooth = kind == QLatin1String("bluetooth")
                                  ? BluetoothType(bus, connection.path(), deadline, bounds.PerCall)
                                  : QString();
    if (!IsDialUpConnection(kind, bluetooth)) continue;
    QDBusMessage deactivate = QDBusMessage::createMethodCall(
        kNetworkManager, kNetworkManagerPath, kNetworkManager,
        QStringLiteral("DeactivateConnection"));
    deactivate << QVariant::fromValue(connection);
    CallBy(bus, deactivate, deadline, bounds.PerCall);
  }
}

void PowerOff(const QDBusConnection& bus, std::chrono::milliseconds timeout) {
  if (!bus.isConnected()) return;
  QDBusMessage powerOff = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PowerOff"));
  powerOff << false;  // not interactive: no authentication prompt
  bus.call(powerOff, QDBus::Block, static_cast<int>(std::max<std::int64_t>(1, timeout.count())));
}

std::vector<TCompletionStep> CompletionSteps(TCompletionFlags flags) {
  std::vector<TCompletionStep> steps;
  if (flags.HangAfter) steps.push_back(TCompletionStep::HangUp);
  if (flags.ShutAfter)
    steps.push_back(TCompletionStep::ShutDown);
  else if (flags.ExitAfter)
    steps.push_back(TCompletionStep::Exit);
  return steps;
}

TCompletion::TCompletion(QObject* parent) : QObject(parent) {}

TCompletion::~TCompletion() {
  for (QThread* worker : workers_) {
    worker->wait();
    delete worker;
  }
}

void TCompletion::InBackground(std::function<void()> work, std::function<void()> done) {
  QThread* worker = QThread::create(std::move(work));
  workers_.push_back(worker);
  // finished comes from the worker's thread and is queued to this object's thread; it is
  // dropped when this object has gone (the destructor has waited for the worker then).
  connect(worker, &QThread::finished, this, [this, worker, done = std::move(done)] {
    worker->wait();
    std::erase(workers_, worker);
    worker->deleteLater();
    if (done) done();
  });
  worker->start();
}

void TCompletion::AllDone(TCompletionFlags flags, TActions actions) {
  if (running_) return;
  actions_ = std::move(actions);
  steps_ = CompletionSteps(flags);
  next_ = 0;
  Next();
}

void TCompletion::Next() {
  while (next_ < steps_.size()) {
    switch (steps_[next_++]) {
      case TCompletionStep::HangUp:
        running_ = true;
        InBackground(actions_.HangUp, [this] {
          running_ = false;
          Next();
        });
        return;
      case TCompletionStep::ShutDown:
        if (actions_.ShutDown) actions_.ShutDown();
        break;
      case TCompletionStep::Exit:
        if (actions_.Exit) actions_.Exit();
        break;
    }
  }
}

bool HandleCompletionMessage(QWidget& window, TWindowPost& post, const TWindowMessage& message,
                             TCompletionFlags flags, std::function<void()> exit,
                             const QDBusConnection& bus) {
  // One completion per window, made when first needed; it lives as the window's child.
  const auto completion = [&window] {
    auto* c = window.findChild<TCompletion*>(QString(), Qt::FindDirectChildrenOnly);
    return c ? c : new TCompletion(&window);
  };
  if (std::holds_alternative<TAllDoneMessage>(message)) {
    TCompletion::TActions actions;
    actions.HangUp = [bus] { HangUp(bus); };
    // The shut-down message goes to the window as a later message of its own (dropped when
    // the window has gone by then).
    actions.ShutDown = [&window, &post] {
      QMetaObject::invokeMethod(
          &window, [&post] { post.Post(TShutDownMessage{}); }, Qt::QueuedConnection);
    };
    actions.Exit = std::move(exit);
    completion()->AllDone(flags, std::move(actions));
    return true;
  }
  if (std::holds_alternative<TShutDownMessage>(message)) {
    // At most one countdown: a second request while one shows is ignored.
    for (const TShutdownDialog* d :
         window.findChildren<TShutdownDialog*>(QString(), Qt::FindDirectChildrenOnly))
      if (d->isVisible()) return true;
    TCompletion* c = completion();
    (new TShutdownDialog([c, bus] { c->InBackground([bus] { PowerOff(bus); }); }, &window))
        ->open();
    return true;
  }
  return false;
}

}  // namespace nsk::ui
