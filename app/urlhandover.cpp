// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/urlhandover.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QThread>

#include "app/urlapinames.h"

namespace nsk {
namespace {

QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

std::string HandURLsOver(const QDBusConnection& bus, const std::vector<std::string>& urls,
                         std::chrono::milliseconds wait) {
  // Without a connection it fails at once and does not wait.
  if (!bus.isConnected()) return "no session bus: " + bus.lastError().message().toStdString();
  const QString service = Q(kURLAPIService);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  // The name is polled every 50 ms, so a 15 s wait allows about 300 checks.
  while (!bus.interface()->isServiceRegistered(service).value()) {
    // The deadline is checked only after a failed check, so even a zero wait looks once.
    if (std::chrono::steady_clock::now() >= deadline)
      return "the running instance does not answer on the session bus";
    QThread::msleep(50);
  }
  // Calls are synchronous and in order. The first error stops the rest and names its URL; earlier
  // URLs have already arrived.
  for (const std::string& url : urls) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, Q(kURLAPIPath),
                                                       Q(kURLAPIInterface), "AddURL");
    // The instance runs: a call must not start another one through activation.
    call.setAutoStartService(false);
    // Comment and referer are sent as empty strings, matching AddURL's three string arguments.
    call << QString::fromStdString(url) << QString() << QString();
    const QDBusMessage reply = bus.call(call);
    if (reply.type() == QDBusMessage::ErrorMessage)
      return url + ": " + reply.errorMessage().toStdString();
  }
  // Empty means success; with no URLs this is reached as soon as the name appears.
  return {};
}

}  // namespace nsk
