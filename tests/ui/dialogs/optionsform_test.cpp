// SPDX-License-Identifier: GPL-2.0-or-later
// The options dialog's values and rules without Qt.
#include "ui/dialogs/optionsform.h"

#include <gtest/gtest.h>

namespace nsk {
namespace {

// A proxy with only its title and type set; every other field keeps its default.
TProxyInfo Proxy(const char* title, TProxyType type) {
  TProxyInfo p;
  p.Title = title;
  p.ProxyType = type;
  return p;
}

// Loading clamps each value into its range: values below go to the minimum and values above go to
// the maximum. For example, MaxJobs 200 becomes 10 and ConnectionTimeout -4 becomes 10. An
// out-of-range HistogramType or DefaultHttp becomes 0, not the nearest valid value.
TEST(OptionsForm, ValuesOutsideTheirRangesAreShownAndStoredClamped) {
  TRegistryInfo s;
  s.SkimblerNumber = 0;
  s.EverySkimbler = 5;
  s.MaxJobs = 200;
  s.MaxErrors = 0;
  s.ConnectionTimeout = -4;
  s.DataTimeout = 1'000'000;
  s.RetryDelay = 200;
  s.EveryBytes = 1;
  s.Scale = 0;
  s.HistogramType = 7;
  s.DefaultHttp = 9;  // beyond the proxies
  s.CurrentCategory = 4;
  const TOptionsForm form = OptionsFormFrom(s);
  const TRegistryInfo& v = form.Values;
  EXPECT_EQ(v.SkimblerNumber, 1);
  EXPECT_EQ(v.EverySkimbler, 50);
  EXPECT_EQ(v.MaxJobs, 10);
  EXPECT_EQ(v.MaxErrors, 1);
  EXPECT_EQ(v.ConnectionTimeout, 10);
  EXPECT_EQ(v.DataTimeout, 100000);
  EXPECT_EQ(v.RetryDelay, 60);
  EXPECT_EQ(v.EveryBytes, 10);
  EXPECT_EQ(v.Scale, 1);
  EXPECT_EQ(v.HistogramType, 0);
  EXPECT_EQ(v.DefaultHttp, 0);
  // The store writes the clamped values, not the raw ones in `s`.
  TRegistryInfo stored = s;
  StoreOptions(form, stored, TOptionsScope::All);
  EXPECT_EQ(stored.MaxJobs, 10);
  EXPECT_EQ(stored.RetryDelay, 60);
  EXPECT_EQ(stored.CurrentCategory, 0) << "a current category beyond the list falls back";
}

// Loading writes each file type followed by a blank. Scopes decide what is written: CategoriesOnly
// writes only the categories, and ProxiesOnly writes only the proxies.
TEST(OptionsForm, FileTypesAreWordsOfTheMemoAndTheScopeStoresOnlyItsPage) {
  TRegistryInfo s;
  s.FileType = {"ZIP", "EXE"};
  TOptionsForm form = OptionsFormFrom(s);
  EXPECT_EQ(form.FileTypeText, "ZIP EXE ");
  // A double blank, a newline inside a word, and a twelve-character word test how the memo is
  // split.
  form.FileTypeText = "iso  tar.gz 123456789012 a\nb";
  form.Values.MaxJobs = 5;
  form.Values.Categories.push_back({});
  form.Values.Proxies.push_back(Proxy("gate", TProxyType::Http));

  TRegistryInfo categoriesOnly = s;
  StoreOptions(form, categoriesOnly, TOptionsScope::CategoriesOnly);
  EXPECT_EQ(categoriesOnly.Categories.size(), s.Categories.size() + 1);
  EXPECT_EQ(categoriesOnly.Proxies, s.Proxies);
  EXPECT_EQ(categoriesOnly.MaxJobs, s.MaxJobs);
  TRegistryInfo proxiesOnly = s;
  StoreOptions(form, proxiesOnly, TOptionsScope::ProxiesOnly);
  EXPECT_EQ(proxiesOnly.Proxies.size(), s.Proxies.size() + 1);
  EXPECT_EQ(proxiesOnly.Categories, s.Categories);

  TRegistryInfo all = s;
  // Set after the form was built, so the form never saw it. The store must still leave it in
  // place.
  all.URLHistory = {"http://h/kept.zip"};
  StoreOptions(form, all, TOptionsScope::All);
  // Only the blank separates words; a word keeps its first ten characters.
  EXPECT_EQ(all.FileType, (std::vector<std::string>{"iso", "tar.gz", "1234567890", "a\nb"}));
  EXPECT_EQ(all.MaxJobs, 5);
  EXPECT_EQ(all.URLHistory, std::vector<std::string>{"http://h/kept.zip"}) << "what no page shows stays";
}

// OptionsEnablesFor maps the check box settings to eight enable flags. The flags are compared by
// position, so their order in TOptionsEnables matters.
TEST(OptionsForm, CheckBoxesEnableTheirControls) {
  TRegistryInfo v;
  v.AutoSet = true;
  v.AlwaysRetry = true;
  v.ClipboardMonitor = false;
  v.VirusCheck = true;
  v.AutoSave = false;
  v.StartSchedule = true;
  v.StopSchedule = false;
  EXPECT_EQ(OptionsEnablesFor(v),
            (TOptionsEnables{false, true, false, false, true, false, true, false}));
  // A fresh TRegistryInfo gives the first-start enables.
  v = TRegistryInfo{};
  EXPECT_EQ(OptionsEnablesFor(v), (TOptionsEnables{true, false, true, true, false, true, false, false}));
}

// ResetColors returns both colour settings to a default-constructed TRegistryInfo's values.
TEST(OptionsForm, ColoursResetToTheirFirstStartValues) {
  TRegistryInfo v;
  v.BackgroundColor = 0x123456;
  v.ViewColors[5] = 0x00FF00;
  ResetColors(v);
  const TRegistryInfo first;
  EXPECT_EQ(v.BackgroundColor, first.BackgroundColor);
  EXPECT_EQ(v.ViewColors, first.ViewColors);
}

// With no row selected, ProxyPageFor gives all flags off. Row 0 gives no delete. MakeHttpDefault
// returns false for an FTP-only type and leaves the default unchanged. MakeFtpDefault accepts row
// 2 but refuses -1.
TEST(ProxyPage, TheFirstProxyStaysAndFtpOnlyTypesNeverServeHttp) {
  TRegistryInfo v;
  v.Proxies = {Proxy("Direct", TProxyType::Direct), Proxy("web", TProxyType::Http),
               Proxy("ftpgate", TProxyType::FtpOpen)};
  EXPECT_EQ(ProxyPageFor(v, -1), TProxyPage{});
  EXPECT_EQ(ProxyPageFor(v, 0), (TProxyPage{true, false, true, true})) << "no delete for the first";
  EXPECT_TRUE(MakeHttpDefault(v, 1));
  EXPECT_EQ(v.DefaultHttp, 1);
  EXPECT_FALSE(MakeHttpDefault(v, 2)) << "an FTP-only type";
  EXPECT_EQ(v.DefaultHttp, 1);
  EXPECT_TRUE(MakeFtpDefault(v, 2));
  EXPECT_EQ(v.DefaultFtp, 2);
  EXPECT_FALSE(MakeFtpDefault(v, -1));
  // An edit that makes the HTTP default FTP-only leaves it the default, shown unchecked.
  v.Proxies[1].ProxyType = TProxyType::FtpSite;
  EXPECT_EQ(v.DefaultHttp, 1);
  EXPECT_FALSE(ProxyPageFor(v, 1).HttpDefault);
  // Any delete makes the first proxy both defaults; the first is never deleted.
  DeleteProxy(v, 0);
  EXPECT_EQ(v.Proxies.size(), 3u);
  // Deleting row 2 removes it and moves both defaults to row 0.
  DeleteProxy(v, 2);
  EXPECT_EQ(v.Proxies.size(), 2u);
  EXPECT_EQ(v.DefaultHttp, 0);
  EXPECT_EQ(v.DefaultFtp, 0);
}

// ProxyControlsFor derives six control flags from the type, the authentication flag and whether
// this is the first proxy. Comparing rows: authentication turns on the last flag for an HTTP
// proxy, and the first proxy loses the first flag.
TEST(ProxyPage, TheProxyDialogsControlsFollowTheType) {
  using T = TProxyType;
  const struct {
    T type;
    bool auth, first;
    TProxyControls controls;
  } cases[] = {
      {T::Direct, true, false, {true, false, false, true, false, false}},
      {T::Http, false, false, {true, true, true, false, true, false}},
      {T::Http, true, false, {true, true, true, false, true, true}},
      {T::FtpOpen, true, false, {true, true, false, true, true, true}},
      {T::Direct, false, true, {false, false, false, true, false, false}},
  };
  // A failure prints the type as a number followed by both flags.
  for (const auto& c : cases)
    EXPECT_EQ(ProxyControlsFor(c.type, c.auth, c.first), c.controls)
        << static_cast<int>(c.type) << c.auth << c.first;
}

// CategoryButtonsFor takes the category count and the selected row. With one category, delete is
// off; with three, it is on; with nothing selected, both buttons are off.
TEST(CategoryPage, TheLastCategoryCannotBeDeleted) {
  EXPECT_EQ(CategoryButtonsFor(1, 0), (TCategoryButtons{true, false}));
  EXPECT_EQ(CategoryButtonsFor(3, 0), (TCategoryButtons{true, true}));
  EXPECT_EQ(CategoryButtonsFor(3, -1), TCategoryButtons{});
}

}  // namespace
}  // namespace nsk
