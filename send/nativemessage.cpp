// SPDX-License-Identifier: GPL-2.0-or-later
#include "send/nativemessage.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

namespace nsk::send {
namespace {

TNativeRequest Refused(std::string error) {
  TNativeRequest r;
  r.Error = std::move(error);
  return r;
}

// A member that must be a string when present; absent is empty.
bool OptionalString(const QJsonObject& object, const char* key, std::string& out) {
  // An absent member and a JSON null both count as absent, and out then keeps whatever it held.
  const QJsonValue value = object.value(QLatin1String(key));
  if (value.isUndefined() || value.isNull()) return true;
  if (!value.isString()) return false;
  out = value.toString().toStdString();
  return true;
}

}  // namespace

TNativeRequest ParseNativeMessage(std::string_view json) {
  QJsonParseError parseError;
  const QJsonDocument document = QJsonDocument::fromJson(
      QByteArray(json.data(), static_cast<qsizetype>(json.size())), &parseError);
  if (parseError.error != QJsonParseError::NoError)
    return Refused("the message is not JSON: " + parseError.errorString().toStdString());
  if (!document.isObject()) return Refused("the message is not a JSON object");
  const QJsonObject message = document.object();
  // toString gives an empty QString for an absent or non-string action, which then falls to the
  // unknown-action error.
  const QString action = message.value(QLatin1String("action")).toString();

  TNativeRequest parsed;
  TURLRequest& request = parsed.Request;
  // The referer is checked first, so a bad referer refuses the message whatever its action.
  if (!OptionalString(message, "referer", request.Referer))
    return Refused("\"referer\" is not a string");
  if (action == QLatin1String("one")) {
    TLink link;
    // The url must be a string, so null or absent is refused. The call below then only copies it,
    // and its result needs no check.
    if (!message.value(QLatin1String("url")).isString()) return Refused("\"url\" is missing");
    OptionalString(message, "url", link.URL);
    if (!OptionalString(message, "comment", link.Comment))
      return Refused("\"comment\" is not a string");
    link.Comment = CleanComment(link.Comment);
    request.Links.push_back(std::move(link));
  } else if (action == QLatin1String("all")) {
    request.List = true;
    const QJsonValue links = message.value(QLatin1String("links"));
    if (!links.isArray()) return Refused("\"links\" is not an array");
    for (const QJsonValue& entry : links.toArray()) {
      // toObject on a non-object gives an empty object. The isObject test, evaluated first,
      // refuses such an entry before its members are looked at.
      const QJsonObject object = entry.toObject();
      TLink link;
      // One malformed entry refuses the whole message; none of its links are handed over.
      if (!entry.isObject() || !object.value(QLatin1String("url")).isString() ||
          !OptionalString(object, "url", link.URL) ||
          !OptionalString(object, "text", link.Comment))
        return Refused("a link is not {\"url\": string, \"text\": string}");
      link.Comment = CleanComment(link.Comment);
      request.Links.push_back(std::move(link));
    }
    // Only "all" drops links; for "one" the check below refuses the message instead.
    parsed.Dropped = DropRefusedLinks(request);
  } else {
    return Refused("unknown action \"" + action.toStdString() + "\" (one or all)");
  }
  // A problem found here refuses the whole message, even after refused links were dropped.
  if (std::string problem = RequestProblem(request); !problem.empty()) return Refused(problem);
  return parsed;
}

std::string NativeReplyOk(std::size_t sent, std::size_t dropped) {
  // Counts go in as qint64, a type that QJsonValue takes. The reply reads
  // {"ok":true,"sent":3,"dropped":1}.
  const QJsonObject reply{{QLatin1String("ok"), true},
                          {QLatin1String("sent"), static_cast<qint64>(sent)},
                          {QLatin1String("dropped"), static_cast<qint64>(dropped)}};
  // The compact form puts the reply on one line with no spaces, as it goes into one frame.
  return QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString();
}

std::string NativeReplyError(const std::string& error) {
  const QJsonObject reply{{QLatin1String("ok"), false},
                          {QLatin1String("error"), QString::fromStdString(error)}};
  return QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace nsk::send
