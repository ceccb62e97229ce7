// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/dialogs/optionsform.h"

#include <algorithm>

#include "platform/textutil.h"

namespace nsk {
namespace {

// Compares in std::int64_t, then casts back to the field's type: with a range of 1 to 10, 25
// becomes 10 and 0 becomes 1.
template <class T>
void Clamp(T& value, TOptionRange range) {
  value = static_cast<T>(std::clamp<std::int64_t>(value, range.Min, range.Max));
}

// False for any negative index, so -1 for no selection always fails.
bool IsIndex(std::size_t size, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < size;
}

// Proxy types numbered 2 and above count as FTP-only and are kept out of the HTTP default.
bool FtpOnly(TProxyType type) { return static_cast<int>(type) >= 2; }

}  // namespace

// Pulls loaded or edited settings into the ranges the spin boxes use; default and current indices
// that name no entry fall back to 0, even when the list is empty.
void ClampOptions(TRegistryInfo& v) {
  Clamp(v.SkimblerNumber, kSkimblerNumberRange);
  Clamp(v.EverySkimbler, kEverySkimblerRange);
  Clamp(v.MaxJobs, kMaxJobsRange);
  Clamp(v.MaxErrors, kMaxErrorsRange);
  Clamp(v.ConnectionTimeout, kTimeoutRange);
  Clamp(v.DataTimeout, kTimeoutRange);
  Clamp(v.RetryDelay, kRetryDelayRange);
  Clamp(v.EveryBytes, kEveryBytesRange);
  Clamp(v.Scale, kScaleRange);
  v.HistogramType = v.HistogramType == 1 ? 1 : 0;
  if (!IsIndex(v.Proxies.size(), v.DefaultHttp)) v.DefaultHttp = 0;
  if (!IsIndex(v.Proxies.size(), v.DefaultFtp)) v.DefaultFtp = 0;
  if (!IsIndex(v.Categories.size(), v.CurrentCategory)) v.CurrentCategory = 0;
  // Keeps only the time-of-day part: 45123.75 becomes 0.75, and a negative value clamps to 0.
  v.StartTime = std::clamp(v.StartTime - static_cast<long long>(v.StartTime), 0.0, 1.0);
  v.StopTime = std::clamp(v.StopTime - static_cast<long long>(v.StopTime), 0.0, 1.0);
}

TOptionsForm OptionsFormFrom(const TRegistryInfo& settings) {
  TOptionsForm form{settings, {}};
  ClampOptions(form.Values);
  // Each type gets a trailing blank, so zip and exe give "zip exe "; StoreOptions splits the text
  // back with SplitWords.
  for (const std::string& type : settings.FileType) form.FileTypeText += type + " ";
  return form;
}

void StoreOptions(const TOptionsForm& form, TRegistryInfo& s, TOptionsScope scope) {
  // Clamped again, since the form may have been edited after OptionsFormFrom.
  TRegistryInfo v = form.Values;
  ClampOptions(v);
  // The scope decides which lists are copied: CategoriesOnly skips the proxies, ProxiesOnly skips
  // the categories, and All copies both and then every other field.
  if (scope != TOptionsScope::CategoriesOnly) {
    s.Proxies = v.Proxies;
    s.DefaultHttp = v.DefaultHttp;
    s.DefaultFtp = v.DefaultFtp;
  }
  if (scope != TOptionsScope::ProxiesOnly) s.Categories = v.Categories;
  // Checked against the list as stored: with five categories and current 4, deleting two gives
  // current 0.
  if (!IsIndex(s.Categories.size(), s.CurrentCategory)) s.CurrentCategory = 0;
  if (scope != TOptionsScope::All) return;
  // Job defaults and connection.
  s.User = v.User;
  s.Password = v.Password;
  s.AutoSet = v.AutoSet;
  s.SkimblerNumber = v.SkimblerNumber;
  s.EverySkimbler = v.EverySkimbler;
  s.MaxJobs = v.MaxJobs;
  s.DownNow = v.DownNow;
  s.MaxErrors = v.MaxErrors;
  s.AlwaysRetry = v.AlwaysRetry;
  s.ConnectionTimeout = v.ConnectionTimeout;
  s.DataTimeout = v.DataTimeout;
  s.RetryDelay = v.RetryDelay;
  // Automation.
  s.ClipboardMonitor = v.ClipboardMonitor;
  s.FileType = SplitWords(form.FileTypeText);
  s.VirusCheck = v.VirusCheck;
  s.VirusScanner = v.VirusScanner;
  s.ScannerArgs = v.ScannerArgs;
  // System, the histogram and the view colours and pictures.
  s.StartMin = v.StartMin;
  s.DeleteComplete = v.DeleteComplete;
  s.StartRunning = v.StartRunning;
  s.Confirm = v.Confirm;
  s.ShutAfter = v.ShutAfter;
  s.HangAfter = v.HangAfter;
  s.ExitAfter = v.ExitAfter;
  s.AutoSave = v.AutoSave;
  s.EveryBytes = v.EveryBytes;
  s.Scale = v.Scale;
  s.BackgroundColor = v.BackgroundColor;
  s.ScaleColor = v.ScaleColor;
  s.PlotColor = v.PlotColor;
  s.FontColor = v.FontColor;
  s.HistogramType = v.HistogramType;
  s.ViewColors = v.ViewColors;
  s.JobBkImage = v.JobBkImage;
  s.InfoBkImage = v.InfoBkImage;
  s.LogBkImage = v.LogBkImage;
  s.BlockBkImage = v.BlockBkImage;
  // Protocol and schedule.
  s.Referer = v.Referer;
  s.UserAgent = v.UserAgent;
  s.StartSchedule = v.StartSchedule;
  s.StopSchedule = v.StopSchedule;
  s.StartTime = v.StartTime;
  s.StopTime = v.StopTime;
}

TOptionsEnables OptionsEnablesFor(const TRegistryInfo& v) {
  TOptionsEnables e;
  // AutoSet enables exactly one of the two Skimbler spins.
  e.SkimblerNumber = !v.AutoSet;
  e.EverySkimbler = v.AutoSet;
  e.MaxErrors = !v.AlwaysRetry;
  e.FileTypes = v.ClipboardMonitor;
  e.Scanner = v.VirusCheck;
  e.EveryBytes = v.AutoSave;
  e.StartTime = v.StartSchedule;
  e.StopTime = v.StopSchedule;
  return e;
}

void ResetColors(TRegistryInfo& v) {
  // A default-constructed TRegistryInfo supplies the starting colours; only the four histogram
  // fields and ViewColors are reset.
  const TRegistryInfo first;
  v.BackgroundColor = first.BackgroundColor;
  v.ScaleColor = first.ScaleColor;
  v.PlotColor = first.PlotColor;
  v.FontColor = first.FontColor;
  v.ViewColors = first.ViewColors;
}

TProxyPage ProxyPageFor(const TRegistryInfo& v, int selected) {
  // No valid selection gives all false: no edit, no delete, and both boxes unchecked.
  if (!IsIndex(v.Proxies.size(), selected)) return {};
  // An FTP-only proxy shows unchecked for HTTP, even while an edit left it the default.
  const bool ftpOnly = FtpOnly(v.Proxies[static_cast<std::size_t>(selected)].ProxyType);
  // selected != 0 matches DeleteProxy, which never removes row 0.
  return {true, selected != 0, selected == v.DefaultHttp && !ftpOnly, selected == v.DefaultFtp};
}

bool MakeHttpDefault(TRegistryInfo& v, int selected) {
  if (!IsIndex(v.Proxies.size(), selected)) return false;
  // An FTP-only proxy is refused and the old default is kept; the false return unchecks the box.
  if (FtpOnly(v.Proxies[static_cast<std::size_t>(selected)].ProxyType)) return false;
  v.DefaultHttp = selected;
  return true;
}

bool MakeFtpDefault(TRegistryInfo& v, int selected) {
  if (!IsIndex(v.Proxies.size(), selected)) return false;
  v.DefaultFtp = selected;
  return true;
}

void DeleteProxy(TRegistryInfo& v, int selected) {
  // Row 0 and no selection are ignored; after a removal both defaults go back to 0, since the
  // indices after the removed row shift down.
  if (selected <= 0 || !IsIndex(v.Proxies.size(), selected)) return;
  v.Proxies.erase(v.Proxies.begin() + selected);
  v.DefaultHttp = 0;
  v.DefaultFtp = 0;
}

TProxyControls ProxyControlsFor(TProxyType type, bool auth, bool firstProxy) {
  TProxyControls c;
  // The type can be changed for every proxy but the first.
  c.Type = !firstProxy;
  // A direct connection leaves address, port, cache, passive mode and authentication all off.
  if (type == TProxyType::Direct) return c;
  c.AddressPort = true;
  // HTTP proxies get the no-cache option, and every other non-direct type gets passive mode
  // instead.
  c.NoCache = type == TProxyType::Http;
  c.Pasv = type != TProxyType::Http;
  c.Auth = true;
  // User and password follow the authentication box.
  c.UserPassword = auth;
  return c;
}

TCategoryButtons CategoryButtonsFor(int count, int selected) {
  // With one category selected, edit is on and delete is off; with two categories, both are on.
  if (selected < 0 || selected >= count) return {};
  return {true, count > 1};
}

}  // namespace nsk
