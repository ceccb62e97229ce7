// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/dialogs/addjobrules.h"

#include <algorithm>
#include <utility>

#include "engine/ids.h"
#include "engine/urlintake.h"
#include "platform/paths.h"
#include "platform/textutil.h"
#include "platform/utf8.h"
#include "ui/dialogs/listedit.h"

namespace nsk {
namespace {

bool IsHttp(std::string_view url) { return !url.empty() && (url[0] == 'h' || url[0] == 'H'); }

// An http URL may use only a direct connection or an HTTP proxy. URLChangeFor leaves the other
// proxy types out of the list, and URLInfoFromForm refuses them.
bool HttpCapable(TProxyType type) {
  return type == TProxyType::Direct || type == TProxyType::Http;
}

// The sign test runs before the cast, so the forms' "none" value -1 is rejected instead of
// wrapping to a huge size_t.
bool ValidIndex(std::size_t size, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < size;
}

// The fallback proxy record: a default TProxyInfo with only its title set.
TProxyInfo DirectConnection() {
  TProxyInfo direct;
  direct.Title = "Direct Connection";
  return direct;
}

}  // namespace

// Built on the first call as a function-local static and returned by reference, so a caller may
// keep the reference.
const std::vector<std::string>& UserAgentPresets() {
  static const std::vector<std::string> presets = {
      "Skimbler/1.0",
      "Mozilla/4.0 (compatible; Win32)",
      "Mozilla/4.06 [en] (Win98; I)",
      "Mozilla/4.0 (compatible; MSIE 4.01; Windows 98)",
      "Mozilla/3.0 (compatible; Opera/3.0; Windows 95/NT4) 3.21",
  };
  return presets;
}

// Both must hold: FileNameFromURL yields a non-empty name, and URLInputProblem reports no problem.
bool URLAccepted(std::string_view url, bool secureHttp) {
  return !FileNameFromURL(url, secureHttp).empty() && URLInputProblem(url) == TInputProblem::None;
}

TRowButtons RowButtonsFor(int rowCount, int selected) {
  // The row count is raised to at least 0, and any selection outside 0..rowCount-1 (including -1)
  // turns every button off. Example: with 3 rows, selection 0 enables edit, delete and down;
  // selection 2 enables up instead of down; a single selected row gets neither up nor down.
  if (!ValidIndex(static_cast<std::size_t>(std::max(rowCount, 0)), selected)) return {};
  return {true, true, selected > 0, selected < rowCount - 1};
}

int MoveRow(std::vector<TURLInfo>& rows, int selected, int delta) {
  // Delegates to MoveRowBy.
  return MoveRowBy(rows, selected, delta);
}

// Example: description "Music" with folder "/data/music" gives "Music-->[/data/music]".
std::string CategoryItemText(const TCategoryInfo& category) {
  return category.Description.Str() + "-->[" + category.Directory.Str() + "]";
}

std::string CategoryDirectory(const TRegistryInfo& settings, int index) {
  if (!ValidIndex(settings.Categories.size(), index)) return {};
  return settings.Categories[static_cast<std::size_t>(index)].Directory.Str();
}

int CategoryForJob(const TRegistryInfo& settings, const std::string& category) {
  // Walks from the last category to the first, so among duplicate names the highest index wins.
  // The comparison is exact and case-sensitive.
  for (std::size_t i = settings.Categories.size(); i-- > 0;)
    if (settings.Categories[i].Description.View() == category) return static_cast<int>(i);
  // No name matched, so the current category is returned as it is; CategoryDirectory and
  // BuildJobEdit check its range.
  return settings.CurrentCategory;
}

// Examples: "/data/x.zip" gives "/data", "/x.zip" gives "/" (slash at 0), and "x.zip" gives "". An
// empty folder is later refused by BuildJobEdit.
std::string FolderOfTarget(const std::string& fileName) {
  const auto slash = fileName.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return fileName.substr(0, slash);
}

TURLChange URLChangeFor(const TRegistryInfo& settings, std::string_view url) {
  TURLChange change;
  // A rejected text returns the defaults: nothing enabled, no proxies, SelectedProxy -1.
  if (!URLAccepted(url, settings.SecureHttp)) return change;
  change.OK = true;
  change.ProxyEnabled = true;
  const bool http = IsHttp(url);
  // For http the login box is enabled and starts unchecked. Otherwise it is disabled and checked,
  // so an FTP row always sends its login.
  change.AuthEnabled = http;
  change.AuthChecked = !http;
  // The settings' default proxy index for this scheme.
  const int wanted = http ? settings.DefaultHttp : settings.DefaultFtp;
  for (std::size_t i = 0; i < settings.Proxies.size(); ++i) {
    const TProxyInfo& proxy = settings.Proxies[i];
    if (http && !HttpCapable(proxy.ProxyType)) continue;
    // SelectedProxy is a position in the filtered list, not the settings index. Example: proxies
    // [Direct, Socks, Http] with DefaultHttp 2 and an http URL: Socks is skipped, Http lands at
    // position 1, so SelectedProxy is 1 while its item keeps Index 2. A filtered-out or
    // out-of-range default leaves -1.
    if (static_cast<int>(i) == wanted) change.SelectedProxy = static_cast<int>(change.Proxies.size());
    change.Proxies.push_back({proxy.Title.Str(), static_cast<int>(i)});
  }
  return change;
}

TURLForm NewURLForm(const TRegistryInfo& settings) {
  // Only these six fields come from the settings; URL, Auth and ProxyIndex keep their struct
  // defaults (empty, false, -1).
  TURLForm form;
  form.User = settings.User;
  form.Password = settings.Password;
  form.ConnectTimeout = settings.ConnectionTimeout;
  form.DataTimeout = settings.DataTimeout;
  form.Referer = settings.Referer;
  form.UserAgent = settings.UserAgent;
  return form;
}

TURLForm URLFormOf(const TURLInfo& row) {
  // ProxyIndex is left at -1; the dialog finds the row's proxy again by its title.
  TURLForm form;
  form.URL = row.URL;
  form.Auth = row.Auth;
  form.User = row.User;
  form.Password = row.Password;
  form.Referer = row.Referer;
  form.UserAgent = row.UserAgent;
  form.ConnectTimeout = row.ConnectTimeout;
  form.DataTimeout = row.DataTimeout;
  return form;
}

std::string URLFormProblem(const TURLForm& form, bool secureHttp) {
  // The same check as for a whole job, on a job of this one URL.
  TJobEdit probe;
  TURLInfo info;
  info.URL = form.URL;
  info.User = form.User;
  info.Password = form.Password;
  info.Referer = form.Referer;
  info.UserAgent = form.UserAgent;
  probe.URLs.push_back(std::move(info));
  // The name is derived first because the probe needs it. FileName "/" + name gives the probe a
  // valid-looking target, so that JobEditProblem mainly judges the URL fields.
  probe.Name = FileNameFromURL(form.URL, secureHttp);
  probe.FileName = "/" + probe.Name;
  // An empty name stops here with kNoURLMessage, before JobEditProblem runs.
  if (probe.Name.empty()) return std::string(kNoURLMessage);
  return JobEditProblem(probe);
}

TURLInfo URLInfoFromForm(const TRegistryInfo& settings, const TURLForm& form,
                         const TURLInfo* previous) {
  TURLInfo info;
  if (previous) {
    // Copying the previous record first keeps every field the form does not cover, such as run
    // statistics and resume state; the lines below then overwrite the form's fields.
    info = *previous;
  } else {
    info.ClearRunStatistics();
    info.ResumeState = TResumeState::rsUnknown;
  }
  info.URL = form.URL;
  info.Auth = form.Auth;
  info.User = form.User;
  info.Password = form.Password;
  info.Referer = form.Referer;
  info.UserAgent = form.UserAgent;
  // Clamped to 10..10000, the spin boxes' range; e.g. 5 becomes 10.
  info.ConnectTimeout = std::clamp<std::int32_t>(form.ConnectTimeout, 10, 10000);
  info.DataTimeout = std::clamp<std::int32_t>(form.DataTimeout, 10, 10000);
  // A direct connection unless a valid index names a proxy that can carry this URL.
  info.Proxy = DirectConnection();
  if (ValidIndex(settings.Proxies.size(), form.ProxyIndex)) {
    const TProxyInfo& chosen = settings.Proxies[static_cast<std::size_t>(form.ProxyIndex)];
    // An FTP-only proxy cannot carry an http URL.
    if (!IsHttp(form.URL) || HttpCapable(chosen.ProxyType)) info.Proxy = chosen;
  }
  return info;
}

TJobForm NewJobForm(const TRegistryInfo& settings) {
  TJobForm form;
  form.AutoSkimblers = settings.AutoSet;
  // Clamped ranges: skimbler count 1..20, errors 1..10000, retry delay 0..30; e.g. SkimblerNumber
  // 0 becomes 1.
  form.SkimblerCount = std::clamp<std::int32_t>(settings.SkimblerNumber, 1, 20);
  form.MaxErrors = std::clamp<std::int32_t>(settings.MaxErrors, 1, 10000);
  form.AlwaysRetry = settings.AlwaysRetry;
  form.RetryDelay = std::clamp<std::int32_t>(settings.RetryDelay, 0, 30);
  form.Now = settings.DownNow;
  form.Category = settings.CurrentCategory;
  // Empty when the current category is out of range, which makes OK refuse the form until a folder
  // is given.
  form.Directory = CategoryDirectory(settings, form.Category);
  return form;
}

TJobForm JobFormOf(const TRegistryInfo& settings, const TJobEdit& job) {
  TJobForm form;
  // Copied without clamping; BuildJobEdit clamps these values on OK.
  form.Rows = job.URLs;
  form.AutoSkimblers = job.AutoSkimblers;
  form.SkimblerCount = job.SkimblerCount;
  form.MaxErrors = job.MaxErrors;
  form.AlwaysRetry = job.AlwaysRetry;
  form.RetryDelay = job.RetryDelay;
  form.Priority = job.Priority;
  form.Comment = job.Comment;
  form.Now = settings.DownNow;
  form.Category = CategoryForJob(settings, job.Category);
  form.Directory = FolderOfTarget(job.FileName);
  // The name is shown only when the user chose one of his own.
  const std::string fromURL = job.URLs.empty() ? std::string() : FileNameFromURL(job.URLs[0].URL, settings.SecureHttp);
  // Compared after ASCII upper-casing. Example: job name "FILE.ZIP" against a URL name "file.zip"
  // leaves Rename empty, while "mine.zip" is shown. Without URLs, fromURL is empty, so any
  // non-empty name is shown.
  if (UpperAscii(job.Name) != UpperAscii(fromURL)) form.Rename = job.Name;
  return form;
}

bool AppendURLRow(TJobForm& form, const TRegistryInfo& settings, const std::string& url,
                  const std::string& comment, const std::string& referer) {
  if (!URLAccepted(url, settings.SecureHttp)) return false;
  // The check runs before the push, so only the first row's comment is taken.
  if (form.Rows.empty()) form.Comment = comment;
  form.Rows.push_back(DefaultURLInfo(settings, url, referer));
  return true;
}

TJobFormResult BuildJobEdit(const TRegistryInfo& settings, const TJobForm& form,
                            const TJobEdit* editing) {
  TJobFormResult result;
  TJobEdit& edit = result.Edit;
  // The checks run in order: no rows, empty folder, '/' in the name, then JobEditProblem. The
  // first failure returns its message, leaving Edit partly filled.
  if (form.Rows.empty()) {
    result.Problem = kNoURLMessage;
    return result;
  }
  if (form.Directory.empty()) {
    result.Problem = kNoFolderMessage;
    return result;
  }
  edit.URLs = form.Rows;
  // The first row's URL names the file unless a rename was typed.
  edit.Name = form.Rename.empty() ? FileNameFromURL(form.Rows[0].URL, settings.SecureHttp) : form.Rename;
  // A name with a '/' would save into another folder than the one shown.
  if (edit.Name.find('/') != std::string::npos) {
    result.Problem = "文件名:\"" + VisibleText(edit.Name) + "\" 无效!";
    return result;
  }
  edit.FileName = WithSlash(form.Directory) + edit.Name;
  // An out-of-range category leaves Edit's category at its default.
  if (ValidIndex(settings.Categories.size(), form.Category))
    edit.Category = settings.Categories[static_cast<std::size_t>(form.Category)].Description.Str();
  edit.Comment = form.Comment;
  edit.AutoSkimblers = form.AutoSkimblers;
  edit.SkimblerCount = std::clamp<std::int32_t>(form.SkimblerCount, 1, 20);
  // Priority is clamped to 0..5 before the narrowing cast; e.g. 9 becomes 5. The other clamps
  // match NewJobForm's ranges.
  edit.Priority = static_cast<std::uint8_t>(std::clamp<std::int32_t>(form.Priority, 0, 5));
  edit.AlwaysRetry = form.AlwaysRetry;
  edit.MaxErrors = std::clamp<std::int32_t>(form.MaxErrors, 1, 10000);
  edit.RetryDelay = static_cast<std::uint8_t>(std::clamp<std::int32_t>(form.RetryDelay, 0, 30));
  result.Problem = JobEditProblem(edit);
  if (!result.Problem.empty()) return result;
  // Number and state are set only after every check has passed, so a refused OK never draws a job
  // number.
  if (editing) {
    edit.Job = editing->Job;
    edit.State = editing->State;
  } else {
    edit.Job = NewJobId();
    // A priority of 0 keeps a new job stopped even when "now" is checked.
    edit.State = form.Now && edit.Priority != 0 ? TJobState::jsQueued : TJobState::jsStopped;
  }
  return result;
}

}  // namespace nsk
