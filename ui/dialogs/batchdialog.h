// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <string>
#include <vector>

#include <QDialog>

#include "engine/urltriple.h"

class QLineEdit;
class QPlainTextEdit;
class QSpinBox;

namespace nsk {

// "批量下载": URLs made from a pattern with a running number. Modal: run it with exec(); after
// OK, Triples() holds the URLs of the last "生成" (none when the user never generated);
// https:// URLs are made only when secureHttp is on.
class TBatchDialog final : public QDialog {
  Q_OBJECT

 public:
  explicit TBatchDialog(bool secureHttp, QWidget* parent = nullptr);

  // The URLs of the last generation as items for the URL list dialog: each with its file
  // name as comment and no referer.
  TURLTriples Triples() const;

 private:
  void Generate();

  bool secureHttp_;
  std::vector<std::string> urls_;
  QLineEdit* foreEdit_;
  QLineEdit* backEdit_;
  QSpinBox* fromEdit_;
  QSpinBox* toEdit_;
  QSpinBox* wildEdit_;
  QPlainTextEdit* listMemo_;
};

}  // namespace nsk
