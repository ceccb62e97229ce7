// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/urlintake.h"

#include <algorithm>

#include "platform/textutil.h"
#include "platform/fileops.h"
#include "platform/paths.h"

namespace nsk {
namespace {

constexpr std::size_t kURLHistoryLength = 10;

TProxyInfo ProxyAt(const TRegistryInfo& settings, std::int32_t index) {
  if (index >= 0 && static_cast<std::size_t>(index) < settings.Proxies.size())
    return settings.Proxies[static_cast<std::size_t>(index)];
  TProxyInfo direct;
  direct.Title = "Direct Connection";
  return direct;
}

bool IsHttp(const std::string& url) { return !url.empty() && (url[0] == 'h' || url[0] == 'H'); }

}  // namespace

TURLInfo DefaultURLInfo(const TRegistryInfo& settings, const std::string& url,
                        const std::string& referer) {
  TURLInfo info;
  info.URL = url;
  const bool http = IsHttp(url);
  info.Auth = !http;
  info.Proxy = ProxyAt(settings, http ? settings.DefaultHttp : settings.DefaultFtp);
  info.User = settings.User;
  info.Password = settings.Password;
  info.TakeLoginFromURL();
  info.Referer = referer.empty() ? settings.Referer : referer;
  info.UserAgent = settings.UserAgent;
  info.ConnectTimeout = settings.ConnectionTimeout;
  info.DataTimeout = settings.DataTimeout;
  info.ClearRunStatistics();
  info.ResumeState = TResumeState::rsUnknown;
  return info;
}

void RememberURL(TRegistryInfo& settings, const std::string& url) {
  settings.URLHistory.push_back(url);
  while (settings.URLHistory.size() > kURLHistoryLength)
    settings.URLHistory.erase(settings.URLHistory.begin());
}

std::optional<TJobEdit> BuildURLJob(TRegistryInfo& settings, const std::string& url,
                                    const std::string& comment, const std::string& referer) {
  // A URL that arrives without a dialog and fails the acceptance check is dropped like one
  // that names no file; a referer that fails it counts as none given.
  const std::string name = FileNameFromURL(url, settings.SecureHttp);
  if (name.empty() || URLInputProblem(url) != TInputProblem::None) return std::nullopt;
  std::optional<TJobEdit> job(std::in_place);
  job->Job = NewJobId();
  job->URLs.push_back(DefaultURLInfo(
      settings, url, TextInputProblem(referer) == TInputProblem::None ? referer : std::string()));
  // The history is saved with the settings: it gets the URL without its login.
  RememberURL(settings, job->URLs.front().URL);
  job->Name = name;

  std::string folder, category;
  const auto index = settings.CurrentCategory;
  if (index >= 0 && static_cast<std::size_t>(index) < settings.Categories.size()) {
    const TCategoryInfo& c = settings.Categories[static_cast<std::size_t>(index)];
    folder = c.Directory.Str();
    category = c.Description.Str();
  }
  // A category without a folder would put the file into the root folder: use the user's
  // download folder instead.
  if (folder.empty()) folder = UserDownloadFolder();
  job->FileName = WithSlash(folder) + name;
  job->Category = category;
  job->Comment = comment;
  job->AutoSkimblers = settings.AutoSet;
  job->SkimblerCount = std::clamp<std::int32_t>(settings.SkimblerNumber, 1, 20);
  job->Priority = 3;
  job->State = settings.DownNow ? TJobState::jsQueued : TJobState::jsStopped;
  job->AlwaysRetry = settings.AlwaysRetry;
  job->MaxErrors = settings.MaxErrors;
  job->RetryDelay = settings.RetryDelay;
  return job;
}

namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

TInputProblem TextInputProblem(std::string_view text) {
  for (const char c : text)
    if (IsControl(static_cast<unsigned char>(c))) return TInputProblem::ControlCharacter;
  return TInputProblem::None;
}

TInputProblem URLInputProblem(std::string_view url) {
  if (const auto p = TextInputProblem(url); p != TInputProblem::None) return p;
  const std::string name = FileNameFromURL(std::string(url));
  if (name == "." || name == "..") return TInputProblem::DotName;
  return TInputProblem::None;
}

std::string VisibleText(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsControl(c)) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

bool URLInfoAcceptable(const TURLInfo& u) {
  return URLInputProblem(u.URL) == TInputProblem::None &&
         TextInputProblem(u.Referer) == TInputProblem::None &&
         TextInputProblem(u.UserAgent) == TInputProblem::None &&
         TextInputProblem(u.User) == TInputProblem::None &&
         TextInputProblem(u.Password) == TInputProblem::None;
}

std::string JobEditProblem(const TJobEdit& edit) {
  for (TURLInfo u : edit.URLs) {
    // The login of the URL text is checked as the login it becomes ("%0A" is a line break).
    u.TakeLoginFromURL();
    if (URLInputProblem(u.URL) != TInputProblem::None)
      return "URL:\"" + VisibleText(u.URL) + "\" 无效!";
    if (TextInputProblem(u.Referer) != TInputProblem::None)
      return "Referer:\"" + VisibleText(u.Referer) + "\" 无效!";
    if (TextInputProblem(u.UserAgent) != TInputProblem::None)
      return "User-Agent:\"" + VisibleText(u.UserAgent) + "\" 无效!";
    if (TextInputProblem(u.User) != TInputProblem::None ||
        TextInputProblem(u.Password) != TInputProblem::None)
      return "URL:\"" + VisibleText(u.URL) + "\" 的用户名或密码无效!";
  }
  const std::string name = edit.Name.empty() ? FileNameOf(edit.FileName) : edit.Name;
  if (TextInputProblem(edit.FileName) != TInputProblem::None || name == "." || name == "..")
    return "文件:\"" + VisibleText(edit.FileName) + "\" 无效!";
  return {};
}

}  // namespace nsk
