// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <chrono>
#include <string>

#include <QDBusConnection>
#include <QString>

#include "send/urlrequest.h"

namespace nsk::send {

// The running program's URL service on the session bus: NetSkimbler.URLAPI at /URLAPI,
// interface NetSkimbler.IURLAPI. A call to a name nobody owns makes the bus start the program
// from its service file, so the first call may wait for the program's start.
class TURLAPIClient final {
 public:
  // Opens a connection of its own to the session bus; Problem() says when that failed.
  explicit TURLAPIClient(std::chrono::milliseconds callTimeout = std::chrono::seconds(60));
  ~TURLAPIClient();
  TURLAPIClient(const TURLAPIClient&) = delete;
  TURLAPIClient& operator=(const TURLAPIClient&) = delete;

  // Why there is no session bus, or empty.
  std::string Problem() const;

  // Hands the request over: AddURL for one URL, AddURLList (as many calls as the list needs)
  // for a list. Returns why it failed, or empty.
  std::string Send(const TURLRequest& request);

 private:
  std::string Call(const QString& method, const QList<QVariant>& arguments);

  QString name_;
  QDBusConnection bus_;
  int timeoutMs_;
};

}  // namespace nsk::send
