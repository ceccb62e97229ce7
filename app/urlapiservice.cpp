// SPDX-License-Identifier: GPL-2.0-or-later
#include "app/urlapiservice.h"

#include <QDBusObjectPath>
#include <QDBusSignature>
#include <QMetaType>

#include <algorithm>
#include <utility>

#include "app/urlapinames.h"
#include "engine/urlintake.h"

namespace nsk {
namespace {

QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// An element's text: strings, object paths, signatures, numbers and truth values have one;
// arrays, dictionaries, structures and nested variants have none.
std::optional<std::string> ElementText(const QVariant& v) {
  switch (v.metaType().id()) {
    case QMetaType::QString:
      return v.toString().toStdString();
    case QMetaType::Bool:
      return v.toBool() ? "true" : "false";
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
      return std::to_string(v.toULongLong());
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::LongLong:
      return std::to_string(v.toLongLong());
    case QMetaType::Double:
      return QString::number(v.toDouble(), 'g', 17).toStdString();
    default:
      break;
  }
  if (v.metaType() == QMetaType::fromType<QDBusObjectPath>())
    return v.value<QDBusObjectPath>().path().toStdString();
  if (v.metaType() == QMetaType::fromType<QDBusSignature>())
    return v.value<QDBusSignature>().signature().toStdString();
  return std::nullopt;
}

// The triples of an AddURLList array: element 0 the referer, then URL/comment pairs (a last
// URL without comment ignored). Nothing for an empty array, an element read that is not text,
// or a referer refused by the intake check; a refused URL drops its pair.
std::optional<TURLTriples> ReadURLList(const QVariantList& list) {
  if (list.isEmpty()) return std::nullopt;
  const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(list.size()),
                                              TURLAPIService::kMaxListElements);
  const auto referer = ElementText(list[0]);
  if (!referer || TextInputProblem(*referer) != TInputProblem::None) return std::nullopt;
  TURLTriples triples;
  // Pairs at 1-2, 3-4, ...; an odd element left at the end has no comment and is not read.
  for (std::size_t i = 1; i + 1 < n; i += 2) {
    auto url = ElementText(list[static_cast<qsizetype>(i)]);
    auto comment = ElementText(list[static_cast<qsizetype>(i + 1)]);
    if (!url || !comment) return std::nullopt;
    if (URLInputProblem(*url) != TInputProblem::None) continue;
    triples.push_back({std::move(*url), std::move(*comment), *referer});
  }
  return triples;
}

}  // namespace

TURLAPIService::TURLAPIService(TAcceptURL acceptURL, TShowURLList showURLList, QObject* parent)
    : QObject(parent), acceptURL_(std::move(acceptURL)), showURLList_(std::move(showURLList)) {}

TURLAPIService::~TURLAPIService() {
  if (!bus_) return;
  bus_->unregisterService(Q(kURLAPIService));
  bus_->unregisterObject(Q(kURLAPIPath));
}

bool TURLAPIService::Register(const QDBusConnection& bus) {
  QDBusConnection b = bus;
  if (!b.registerObject(Q(kURLAPIPath), this, QDBusConnection::ExportAllSlots)) return false;
  if (!b.registerService(Q(kURLAPIService))) {
    b.unregisterObject(Q(kURLAPIPath));
    return false;
  }
  bus_ = b;
  return true;
}

void TURLAPIService::AddURL(const QString& URL, const QString& Comment, const QString& Referer) {
  const std::string url = URL.toStdString();
  const std::string referer = Referer.toStdString();
  if (URLInputProblem(url) != TInputProblem::None ||
      TextInputProblem(referer) != TInputProblem::None)
    return;
  if (acceptURL_) acceptURL_(url, Comment.toStdString(), referer);
}

void TURLAPIService::AddURLList(const QVariantList& List) {
  auto triples = ReadURLList(List);
  if (triples && showURLList_) showURLList_(std::move(*triples));
}

}  // namespace nsk
