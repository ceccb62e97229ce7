// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "settings/registryinfo.h"

namespace nsk {

// The options dialog's values without Qt: a working copy of the settings that its nine pages
// edit, the rules that enable their controls, and the store back into the settings.

// The spin boxes' limits; a value outside them (a hand-edited registry file) is shown and
// stored clamped.
struct TOptionRange {
  std::int32_t Min = 0;
  std::int32_t Max = 0;
};
inline constexpr TOptionRange kSkimblerNumberRange{1, 20};
inline constexpr TOptionRange kEverySkimblerRange{50, 10000};
inline constexpr TOptionRange kMaxJobsRange{1, 10};
inline constexpr TOptionRange kMaxErrorsRange{1, 10000};
inline constexpr TOptionRange kTimeoutRange{10, 100000};
inline constexpr TOptionRange kRetryDelayRange{0, 60};
inline constexpr TOptionRange kEveryBytesRange{10, 10000};
inline constexpr TOptionRange kScaleRange{1, 1000};

struct TOptionsForm {
  TRegistryInfo Values;      // the pages' working copy
  std::string FileTypeText;  // the file types as the memo shows them
};

// What the dialog shows for the settings: every value brought into its range, the file types
// each followed by a blank.
TOptionsForm OptionsFormFrom(const TRegistryInfo& settings);
// Brings the numbers of the options into their ranges and the list indexes onto the lists.
void ClampOptions(TRegistryInfo& values);

// Which parts the dialog stores: everything, or only the page it was opened on.
enum class TOptionsScope : std::uint8_t { All, CategoriesOnly, ProxiesOnly };
// Writes the form's values of the scope into the settings (the proxies with their defaults,
// the categories, and for All every page, the file types split into words) and leaves
// everything else of the settings as it is.
void StoreOptions(const TOptionsForm& form, TRegistryInfo& settings, TOptionsScope scope);

// The controls that depend on a check box.
struct TOptionsEnables {
  bool SkimblerNumber = true;  // a fixed count, or
  bool EverySkimbler = false;  // one connection per so many KiB
  bool MaxErrors = true;
  bool FileTypes = true;
  bool Scanner = false;  // program and arguments
  bool EveryBytes = true;
  bool StartTime = false;
  bool StopTime = false;
  friend bool operator==(const TOptionsEnables&, const TOptionsEnables&) = default;
};
TOptionsEnables OptionsEnablesFor(const TRegistryInfo& values);

// The twelve colours back to their first-start values.
void ResetColors(TRegistryInfo& values);

// ---- the proxy page ----

struct TProxyPage {
  bool Edit = false;
  bool Delete = false;       // never for the first proxy
  bool HttpDefault = false;  // the selected proxy is the HTTP default
  bool FtpDefault = false;
  friend bool operator==(const TProxyPage&, const TProxyPage&) = default;
};
TProxyPage ProxyPageFor(const TRegistryInfo& values, int selected);
// The default boxes clicked: the selected proxy becomes the default where it may (an FTP-only
// type never serves http). Returns whether the box shows checked afterwards.
bool MakeHttpDefault(TRegistryInfo& values, int selected);
bool MakeFtpDefault(TRegistryInfo& values, int selected);
// Takes the selected proxy out (never the first); both defaults go back to the first proxy.
void DeleteProxy(TRegistryInfo& values, int selected);

// The proxy dialog's controls for a type, its authentication box, and whether the proxy is
// the first one (whose type is fixed).
struct TProxyControls {
  bool Type = true;
  bool AddressPort = false;
  bool NoCache = false;
  bool Pasv = true;
  bool Auth = false;
  bool UserPassword = false;
  friend bool operator==(const TProxyControls&, const TProxyControls&) = default;
};
TProxyControls ProxyControlsFor(TProxyType type, bool auth, bool firstProxy);

// ---- the category page ----

struct TCategoryButtons {
  bool Edit = false;
  bool Delete = false;  // never for the last remaining category
  friend bool operator==(const TCategoryButtons&, const TCategoryButtons&) = default;
};
TCategoryButtons CategoryButtonsFor(int count, int selected);

}  // namespace nsk
