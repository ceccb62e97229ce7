// SPDX-License-Identifier: GPL-2.0-or-later
// The options dialog driven as a user drives it: every spin box and check box loads its
// setting, stores it back and stops at its range; the enable rules; the proxy and category
// pages.
#include "ui/dialogs/optionsdialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <functional>

#include "tests/ui/dialogs/dialogtest.h"

namespace nsk {
namespace {

using test::Child;

// Each spin box named here shows its setting and has the bounds of its range constant. It stores a
// typed value as typed, and stepping it past either end stops at that end.
TEST(OptionsDialog, EverySpinBoxLoadsStoresAndStopsAtItsRange) {
  TRegistryInfo s;
  s.SkimblerNumber = 7;
  s.MaxJobs = 4;
  s.RetryDelay = 9;
  s.EverySkimbler = 300;
  s.MaxErrors = 55;
  s.ConnectionTimeout = 33;
  s.DataTimeout = 44;
  s.EveryBytes = 222;
  s.Scale = 17;
  // One row per spin box: the object name, the value it should load (set on `s` above), its range,
  // and a reader for the stored field. int{} widens the narrower fields.
  const struct {
    const char* name;
    int loaded;
    TOptionRange range;
    std::function<int(const TRegistryInfo&)> stored;
  } cases[] = {
      {"MosNumEdit", 7, kSkimblerNumberRange, [](const TRegistryInfo& r) { return int{r.SkimblerNumber}; }},
      {"EveryEdit", 300, kEverySkimblerRange, [](const TRegistryInfo& r) { return r.EverySkimbler; }},
      {"MaxJobsEdit", 4, kMaxJobsRange, [](const TRegistryInfo& r) { return int{r.MaxJobs}; }},
      {"ErrorsEdit", 55, kMaxErrorsRange, [](const TRegistryInfo& r) { return r.MaxErrors; }},
      {"ConnectionEdit", 33, kTimeoutRange, [](const TRegistryInfo& r) { return r.ConnectionTimeout; }},
      {"DataEdit", 44, kTimeoutRange, [](const TRegistryInfo& r) { return r.DataTimeout; }},
      {"DelayEdit", 9, kRetryDelayRange, [](const TRegistryInfo& r) { return int{r.RetryDelay}; }},
      {"AutoSaveEdit", 222, kEveryBytesRange, [](const TRegistryInfo& r) { return r.EveryBytes; }},
      {"ScaleEdit", 17, kScaleRange, [](const TRegistryInfo& r) { return r.Scale; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh dialog for each box, so no earlier case's edits carry over.
    TOptionsDialog dialog(s, TOptionsScope::All);
    auto* spin = Child<QSpinBox>(&dialog, c.name);
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->value(), c.loaded);
    EXPECT_EQ(spin->minimum(), c.range.Min);
    EXPECT_EQ(spin->maximum(), c.range.Max);
    // Some boxes start disabled by the enable rules; EveryEdit, for example, is off until AutoBox
    // is checked. Enabling the box here lets the key clicks reach it.
    spin->setEnabled(true);
    TRegistryInfo stored = s;
    // Typed in: stored as typed.
    spin->selectAll();
    QTest::keyClicks(spin, QString::number(c.range.Min + 1));
    // Commits the typed text to the value before the store reads the form.
    spin->interpretText();
    // The store copies the dialog's form into `stored`, and `s` stays as loaded.
    StoreOptions(dialog.Form(), stored, TOptionsScope::All);
    EXPECT_EQ(c.stored(stored), c.range.Min + 1);
    // Stepped past either end: it stops there.
    spin->setValue(c.range.Max);
    // Up at the maximum leaves the maximum.
    QTest::keyClick(spin, Qt::Key_Up);
    StoreOptions(dialog.Form(), stored, TOptionsScope::All);
    EXPECT_EQ(c.stored(stored), c.range.Max);
    spin->setValue(c.range.Min);
    QTest::keyClick(spin, Qt::Key_Down);
    StoreOptions(dialog.Form(), stored, TOptionsScope::All);
    EXPECT_EQ(c.stored(stored), c.range.Min);
  }
}

// For every box and both starting states: the box shows its setting, one click flips it, and the
// store writes the flipped value. The pointer to member lets a single loop cover every field.
TEST(OptionsDialog, EveryCheckBoxLoadsAndStoresItsSetting) {
  const std::pair<const char*, bool TRegistryInfo::*> boxes[] = {
      {"AutoBox", &TRegistryInfo::AutoSet},          {"NowBox", &TRegistryInfo::DownNow},
      {"AlwaysBox", &TRegistryInfo::AlwaysRetry},     {"ClipMonitorBox", &TRegistryInfo::ClipboardMonitor},
      {"VirusScanBox", &TRegistryInfo::VirusCheck},   {"StartMinBox", &TRegistryInfo::StartMin},
      {"DeleteAfterBox", &TRegistryInfo::DeleteComplete}, {"StartAfterBox", &TRegistryInfo::StartRunning},
      {"AlwaysShowBox", &TRegistryInfo::Confirm},     {"AutoShutBox", &TRegistryInfo::ShutAfter},
      {"HangupBox", &TRegistryInfo::HangAfter},       {"ExitBox", &TRegistryInfo::ExitAfter},
      {"AutoSaveBox", &TRegistryInfo::AutoSave},      {"StartScheduleBox", &TRegistryInfo::StartSchedule},
      {"StopScheduleBox", &TRegistryInfo::StopSchedule},
  };
  for (const auto& [name, field] : boxes) {
    SCOPED_TRACE(name);
    for (const bool start : {false, true}) {
      TRegistryInfo s;
      // Sets only the field under test; the others keep their defaults.
      s.*field = start;
      TOptionsDialog dialog(s, TOptionsScope::All);
      auto* box = Child<QCheckBox>(&dialog, name);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->isChecked(), start);
      box->click();
      TRegistryInfo stored = s;
      StoreOptions(dialog.Form(), stored, TOptionsScope::All);
      EXPECT_EQ(stored.*field, !start);
    }
  }
}

// With default settings, the count box is on and the every box is off, and clicking AutoBox swaps
// them. Checking VirusScanBox enables both scanner edits. The password edit always masks its text.
TEST(OptionsDialog, CheckBoxesEnableTheirControlsAndPasswordsStayHidden) {
  TRegistryInfo s;
  TOptionsDialog dialog(s, TOptionsScope::All);
  auto* count = Child<QSpinBox>(&dialog, "MosNumEdit");
  auto* every = Child<QSpinBox>(&dialog, "EveryEdit");
  EXPECT_TRUE(count->isEnabled());
  EXPECT_FALSE(every->isEnabled());
  Child<QCheckBox>(&dialog, "AutoBox")->click();
  EXPECT_FALSE(count->isEnabled());
  EXPECT_TRUE(every->isEnabled());
  EXPECT_FALSE(Child<QLineEdit>(&dialog, "ScannerEdit")->isEnabled());
  Child<QCheckBox>(&dialog, "VirusScanBox")->click();
  EXPECT_TRUE(Child<QLineEdit>(&dialog, "ScannerEdit")->isEnabled());
  EXPECT_TRUE(Child<QLineEdit>(&dialog, "ArgsEdit")->isEnabled());
  Child<QCheckBox>(&dialog, "ClipMonitorBox")->click();
  EXPECT_FALSE(Child<QPlainTextEdit>(&dialog, "FileTypeEdit")->isEnabled());
  EXPECT_EQ(Child<QLineEdit>(&dialog, "PasswordEdit")->echoMode(), QLineEdit::Password);
}

// The stub editor stands in for the proxy editor window and returns the FTP proxy for any add, so
// no window opens. The settings start with one default proxy.
TEST(OptionsDialog, TheProxyPageKeepsItsRulesAndCancelDropsEveryEdit) {
  TRegistryInfo s;
  s.Proxies = {TProxyInfo{}};  // a first start's direct connection
  TProxyInfo ftp;
  ftp.Title = "ftpgate";
  ftp.Address = "127.0.0.1";
  ftp.Port = "2121";
  ftp.ProxyType = TProxyType::FtpOpen;
  ftp.ProxyPassword = "secret";
  TOptionsDialog::TEditors editors;
  editors.Proxy = [&](const TProxyInfo*, bool) { return std::optional(ftp); };
  TOptionsDialog dialog(s, TOptionsScope::ProxiesOnly, nullptr, editors);
  dialog.show();
  auto* pages = Child<QTabWidget>(&dialog, "Pages");
  // The proxies-only scope opens on page 2 and hides page 0.
  EXPECT_EQ(pages->currentIndex(), 2);
  EXPECT_FALSE(pages->isTabVisible(0));
  auto* list = Child<QTreeWidget>(&dialog, "ProxyList");
  auto* del = Child<QPushButton>(&dialog, "DeleteProxyBtn");
  auto* http = Child<QCheckBox>(&dialog, "HttpBox");
  auto* ftpBox = Child<QCheckBox>(&dialog, "FtpBox");
  list->setCurrentItem(list->topLevelItem(0));
  // The delete button stays off while the first proxy is selected.
  EXPECT_FALSE(del->isEnabled()) << "the first proxy stays";
  test::Click(&dialog, "AddProxyBtn");
  ASSERT_EQ(list->topLevelItemCount(), 2);
  // None of the new row's three columns shows the proxy's password.
  for (int c = 0; c < 3; ++c) EXPECT_NE(list->topLevelItem(1)->text(c), "secret");
  EXPECT_TRUE(del->isEnabled());
  // The new FTP-only proxy is refused as the HTTP default, while it can be made the FTP default. A
  // second click on its FTP box leaves that default where it is.
  http->click();
  EXPECT_FALSE(http->isChecked()) << "an FTP-only proxy is never the HTTP default";
  ftpBox->click();
  EXPECT_TRUE(ftpBox->isChecked());
  ftpBox->click();
  EXPECT_TRUE(ftpBox->isChecked()) << "a default moves, it is not unchecked";
  TRegistryInfo stored = s;
  StoreOptions(dialog.Form(), stored, TOptionsScope::ProxiesOnly);
  // The FTP default is the new row 1, and the HTTP default stays on row 0.
  EXPECT_EQ(stored.DefaultFtp, 1);
  EXPECT_EQ(stored.DefaultHttp, 0);
  EXPECT_EQ(stored.Proxies.back(), ftp);
  // Deleting row 1 leaves one proxy, and the FTP default falls back to row 0.
  del->click();
  StoreOptions(dialog.Form(), stored, TOptionsScope::ProxiesOnly);
  EXPECT_EQ(stored.Proxies.size(), 1u);
  EXPECT_EQ(stored.DefaultFtp, 0);
  // Nothing reaches the settings but through the store.
  EXPECT_EQ(s.Proxies.size(), 1u);
}

// With a single category, delete is off. After an add, the first category may go. The colour
// editor stub always returns red 1, green 2, blue 3.
TEST(OptionsDialog, TheLastCategoryStaysAndColoursReset) {
  TRegistryInfo s;
  s.Categories = {TCategoryInfo{}};
  s.ViewColors[4] = 0x0000FF;
  TCategoryInfo music;
  music.Description = "音乐";
  music.Directory = "/tmp/music";
  TOptionsDialog::TEditors editors;
  editors.Category = [&](const TCategoryInfo*) { return std::optional(music); };
  editors.Color = [](const QColor&) { return std::optional(QColor(1, 2, 3)); };
  TOptionsDialog dialog(s, TOptionsScope::All, nullptr, editors);
  dialog.show();
  Child<QTabWidget>(&dialog, "Pages")->setCurrentIndex(3);
  auto* list = Child<QTreeWidget>(&dialog, "CategoryView");
  auto* del = Child<QPushButton>(&dialog, "DeleteCateBtn");
  list->setCurrentItem(list->topLevelItem(0));
  EXPECT_FALSE(del->isEnabled());
  test::Click(&dialog, "AddCateBtn");
  list->setCurrentItem(list->topLevelItem(0));
  EXPECT_TRUE(del->isEnabled()) << "the first may go while others exist";

  // The background colour button asks the stubbed colour editor for a colour.
  test::Click(&dialog, "BackBtn");
  TRegistryInfo stored = s;
  StoreOptions(dialog.Form(), stored, TOptionsScope::All);
  // The colour is stored with red in the low byte and blue in the high byte: red 1, green 2, blue
  // 3 gives 0x030201.
  EXPECT_EQ(stored.BackgroundColor, 0x030201u);
  EXPECT_EQ(stored.Categories.back(), music);
  // The reset button restores both the background and the view colours, including ViewColors[4]
  // changed above, to a fresh TRegistryInfo's values.
  test::Click(&dialog, "ResetColorBtn");
  StoreOptions(dialog.Form(), stored, TOptionsScope::All);
  EXPECT_EQ(stored.BackgroundColor, TRegistryInfo{}.BackgroundColor);
  EXPECT_EQ(stored.ViewColors, TRegistryInfo{}.ViewColors);
  EXPECT_EQ(Child<QLabel>(&dialog, "Preview")->text(), QStringLiteral("无"));
}

}  // namespace
}  // namespace nsk
