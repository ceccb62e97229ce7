// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QDialog>

#include "engine/urltriple.h"
#include "settings/registryinfo.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace nsk {

class TPageFetch;

// "主页链接下载": a web page, fetched from its URL or loaded from a file, whose links are to
// be downloaded. Modal: run it with exec(). The fetch runs on a thread of its own, so the
// dialog stays responsive; "中止" and closing the dialog abort it. After OK, Triples() holds
// the page's links and PageHistory() the page URLs fetched (the window keeps them for the
// next run). The settings (proxy, referer, user agent, time-outs of the fetch) must outlive
// the dialog.
class TPageLinkDialog final : public QDialog {
  Q_OBJECT

 public:
  TPageLinkDialog(const TRegistryInfo& settings, std::vector<std::string> pageHistory,
                  QWidget* parent = nullptr);
  ~TPageLinkDialog() override;

  // The links of the page shown, with their texts and the referer box's text.
  TURLTriples Triples() const;
  // The page's text and the referer box's text, for an extraction elsewhere: a hostile page
  // can take the parser a long time.
  std::string Page() const;
  std::string Referer() const;
  const std::vector<std::string>& PageHistory() const { return pageHistory_; }

 public slots:
  void done(int result) override;

 private:
  void UpdateControls();
  void Browse();
  void GetPage();
  void PageArrived(const std::string& page);

  const TRegistryInfo& settings_;
  std::vector<std::string> pageHistory_;
  std::unique_ptr<TPageFetch> fetch_;

  QComboBox* homepageEdit_;
  QLineEdit* refererEdit_;
  QRadioButton* urlButton_;
  QRadioButton* fileButton_;
  QPushButton* browseButton_;
  QPushButton* getButton_;
  QPushButton* okButton_;
  QPlainTextEdit* pageMemo_;
  QLabel* statusLabel_;
};

}  // namespace nsk
