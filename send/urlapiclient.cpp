// SPDX-License-Identifier: GPL-2.0-or-later
#include "send/urlapiclient.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QVariantList>

namespace nsk::send {
namespace {

const QString kService = QStringLiteral("NetSkimbler.URLAPI");
const QString kPath = QStringLiteral("/URLAPI");
const QString kInterface = QStringLiteral("NetSkimbler.IURLAPI");

QString Text(const std::string& s) { return QString::fromStdString(s); }

// Maps a failed reply to a line for the user. The error types for an unknown service and for no
// answer are tested first, then the Spawn name prefix, and anything else keeps its raw name and
// message.
std::string Explained(const QDBusError& error) {
  const std::string detail = error.message().toStdString();
  switch (error.type()) {
    case QDBusError::ServiceUnknown:
      return "NetSkimbler is not running and the session bus cannot start it (is its D-Bus "
             "service file installed?): " + detail;
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
      return "NetSkimbler did not answer: " + detail;
    default:
      break;
  }
  const std::string name = error.name().toStdString();
  // Failures to start the program come under several error names that share this prefix, so one
  // test covers them all.
  if (name.starts_with("org.freedesktop.DBus.Error.Spawn"))
    return "NetSkimbler could not be started: " + detail;
  return "the call to NetSkimbler failed: " + name + ": " + detail;
}

}  // namespace

// The connection gets a name of its own so the destructor can drop exactly that one. The timeout
// becomes int milliseconds, so 60 s gives 60000.
TURLAPIClient::TURLAPIClient(std::chrono::milliseconds callTimeout)
    : name_(QStringLiteral("netskimbler-send")),
      bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name_)),
      timeoutMs_(static_cast<int>(callTimeout.count())) {}

TURLAPIClient::~TURLAPIClient() { QDBusConnection::disconnectFromBus(name_); }

std::string TURLAPIClient::Problem() const {
  if (bus_.isConnected()) return {};
  return "no D-Bus session bus (DBUS_SESSION_BUS_ADDRESS is not set or the bus cannot be "
         "reached): " + bus_.lastError().message().toStdString();
}

std::string TURLAPIClient::Send(const TURLRequest& request) {
  // Tested first so that a missing bus gets its own message instead of a failed call.
  if (std::string problem = Problem(); !problem.empty()) return problem;
  if (!request.List) {
    if (request.Links.empty()) return "no URL given";
    const TLink& link = request.Links.front();
    // AddURL takes three strings in the order URL, comment, referer, and links after the first are
    // not sent.
    return Call(QStringLiteral("AddURL"),
                {Text(link.URL), Text(link.Comment), Text(request.Referer)});
  }
  for (const std::vector<std::string>& array : ListArrays(request)) {
    // QVariantList goes over the bus as "av", each string in a variant.
    QVariantList list;
    list.reserve(static_cast<qsizetype>(array.size()));
    for (const std::string& element : array) list.push_back(Text(element));
    // Arrays go one call at a time and stop at the first failure, so the arrays before it have
    // already reached the program.
    if (std::string problem = Call(QStringLiteral("AddURLList"), {QVariant(list)});
        !problem.empty())
      return problem;
  }
  return {};
}

std::string TURLAPIClient::Call(const QString& method, const QList<QVariant>& arguments) {
  QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
  call.setArguments(arguments);
  // Lets the bus start the program when nobody owns the service name. Block waits for the reply,
  // up to timeoutMs_, without running an event loop.
  call.setAutoStartService(true);
  const QDBusMessage reply = bus_.call(call, QDBus::Block, timeoutMs_);
  if (reply.type() == QDBusMessage::ErrorMessage) return Explained(QDBusError(reply));
  return {};
}

}  // namespace nsk::send
