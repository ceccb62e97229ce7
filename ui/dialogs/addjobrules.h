// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/jobedit.h"
#include "engine/urlinfo.h"
#include "settings/registryinfo.h"

namespace nsk {

// The rules of the add-job and add-URL dialogs, without Qt: the dialogs copy their controls
// into these values and show what these functions answer.

// The message of OK without any URL row.
inline constexpr std::string_view kNoURLMessage = "无效的URL";
// The message of OK with an empty folder (the target would land in the root folder).
inline constexpr std::string_view kNoFolderMessage = "请指定保存文件的路径!";

// The five preset user agents, in the order the user-agent box lists them.
const std::vector<std::string>& UserAgentPresets();

// Whether a typed text is a URL the program takes: it names a file and passes the input
// check every URL passes (no control character, no "." or ".." as file name).
bool URLAccepted(std::string_view url, bool secureHttp);

// The states of the row buttons for a list of rows and the selected row (-1: none).
struct TRowButtons {
  bool Edit = false;
  bool Delete = false;
  bool Up = false;
  bool Down = false;
  friend bool operator==(const TRowButtons&, const TRowButtons&) = default;
};
TRowButtons RowButtonsFor(int rowCount, int selected);

// Exchanges the selected row with its neighbour above (delta -1) or below (+1); the
// selection follows the row. Returns the new selection (unchanged when no move is possible).
int MoveRow(std::vector<TURLInfo>& rows, int selected, int delta);

// The text of a category item: its name, then "-->[", its folder and "]".
std::string CategoryItemText(const TCategoryInfo& category);
// The folder of category index; empty when there is no such category.
std::string CategoryDirectory(const TRegistryInfo& settings, int index);
// The category an edited job shows: the last one named exactly as the job's, else the
// current category.
int CategoryForJob(const TRegistryInfo& settings, const std::string& category);
// The folder of a target path without its final '/' (the root keeps it).
std::string FolderOfTarget(const std::string& fileName);

// One proxy item of the proxy box: its title and its index in the settings' Proxies.
struct TProxyItem {
  std::string Title;
  int Index = 0;
  friend bool operator==(const TProxyItem&, const TProxyItem&) = default;
};

// What the add-URL dialog shows after its URL text changed.
struct TURLChange {
  bool OK = false;           // the URL is accepted
  bool AuthEnabled = false;
  bool AuthChecked = false;
  bool ProxyEnabled = false;
  std::vector<TProxyItem> Proxies;
  int SelectedProxy = -1;    // position in Proxies; -1 none
};
// An http URL offers only direct connections and HTTP proxies, with the default HTTP proxy
// selected; an ftp URL offers every proxy with the default FTP proxy selected and always
// authenticates; a text that is not accepted offers nothing.
TURLChange URLChangeFor(const TRegistryInfo& settings, std::string_view url);

// The values of the add-URL dialog.
struct TURLForm {
  std::string URL;
  bool Auth = false;
  std::string User;
  std::string Password;
  int ProxyIndex = -1;  // index in Proxies; -1: none chosen
  std::string Referer;
  std::string UserAgent;
  std::int32_t ConnectTimeout = 60;
  std::int32_t DataTimeout = 60;
};
// A new URL's form: login, time-outs, referer and user agent from the settings.
TURLForm NewURLForm(const TRegistryInfo& settings);
// The form of an existing row (its proxy is found again by title by the dialog).
TURLForm URLFormOf(const TURLInfo& row);
// Why the form cannot be taken (a line for a message box); empty when it can.
std::string URLFormProblem(const TURLForm& form, bool secureHttp);
// The row's record from the form. previous (when editing a row) keeps its run statistics and
// resume state; a new record starts with them cleared. The proxy is the chosen entry; when
// none is chosen, or an FTP-only proxy for an http URL, a direct connection.
TURLInfo URLInfoFromForm(const TRegistryInfo& settings, const TURLForm& form,
                         const TURLInfo* previous = nullptr);

// The values of the add-job dialog.
struct TJobForm {
  std::vector<TURLInfo> Rows;  // row order; each row's text is its URL
  int Category = -1;           // index in Categories
  std::string Directory;
  std::string Rename;
  bool AutoSkimblers = false;
  std::int32_t SkimblerCount = 3;
  std::int32_t MaxErrors = 10;
  bool AlwaysRetry = false;
  std::int32_t RetryDelay = 5;
  std::int32_t Priority = 3;
  bool Now = false;
  std::string Comment;
};
// A new job's form: job settings from the settings, the current category and its folder.
TJobForm NewJobForm(const TRegistryInfo& settings);
// The form of an edited job; Now shows the settings' choice (the dialog disables it).
TJobForm JobFormOf(const TRegistryInfo& settings, const TJobEdit& job);

// Appends a URL that arrived from outside with the default per-URL settings; the comment is
// taken only for the first row. False (nothing changed) when the URL is not accepted.
bool AppendURLRow(TJobForm& form, const TRegistryInfo& settings, const std::string& url,
                  const std::string& comment, const std::string& referer);

// The result of OK: the values to send, or why the dialog stays open.
struct TJobFormResult {
  TJobEdit Edit;
  std::string Problem;  // empty: Edit is valid
};
// Builds the job from the form. editing is null for a new job (a new job number; queued
// when "now" is checked and the priority is not 0, else stopped) and the job's snapshot in
// edit mode (its number and state kept).
TJobFormResult BuildJobEdit(const TRegistryInfo& settings, const TJobForm& form,
                            const TJobEdit* editing);

}  // namespace nsk
