// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "engine/urltriple.h"

namespace nsk {

// The URL service that other programs of the session call (NetSkimbler.IURLAPI on /URLAPI):
// AddURL hands one URL to the window's intake, AddURLList a list to the window's URL list.
// Calls arrive on the thread the object lives in, the window's thread, one at a time between
// the window's events. Nothing is answered but an empty reply: bad input gives no job and no
// message.
class TURLAPIService final : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "NetSkimbler.IURLAPI")

 public:
  using TAcceptURL = std::function<void(const std::string& url, const std::string& comment,
                                        const std::string& referer)>;
  using TShowURLList = std::function<void(TURLTriples triples)>;

  // At most this many elements of one AddURLList call are read; the rest are ignored, so
  // that any program of the session cannot flood the window.
  static constexpr std::size_t kMaxListElements = 10000;

  TURLAPIService(TAcceptURL acceptURL, TShowURLList showURLList, QObject* parent = nullptr);
  ~TURLAPIService() override;

  // Exports the object and claims the service name on the bus; false when either fails (the
  // name held by someone else). The name and the object go with the service.
  bool Register(const QDBusConnection& bus);

 public slots:
  void AddURL(const QString& URL, const QString& Comment, const QString& Referer);
  void AddURLList(const QVariantList& List);

 private:
  TAcceptURL acceptURL_;
  TShowURLList showURLList_;
  std::optional<QDBusConnection> bus_;
};

}  // namespace nsk
