// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/dialogs/batchdialog.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "engine/batchurls.h"
#include "ui/dialogs/dialogparts.h"

namespace nsk {
TBatchDialog::TBatchDialog(bool secureHttp, QWidget* parent)
    : QDialog(parent), secureHttp_(secureHttp) {
  setWindowTitle(QStringLiteral("批量下载"));
  foreEdit_ = Named(new QLineEdit(this), "ForeEdit");
  backEdit_ = Named(new QLineEdit(this), "BackEdit");
  fromEdit_ = NumberEdit(this, "FromEdit", 0, 10000, 0);
  toEdit_ = NumberEdit(this, "ToEdit", 0, 10000, 0);
  wildEdit_ = NumberEdit(this, "WildEdit", 1, 100, 1);
  // The list box only displays the generated URLs; its text is never read back.
  listMemo_ = Named(NewListBox(this), "ListMemo");
  auto* generate = Named(new QPushButton(QStringLiteral("生成"), this), "GenerateBtn");

  auto* patternRow = new QHBoxLayout;
  patternRow->addWidget(new QLabel(QStringLiteral("URL"), this));
  patternRow->addWidget(foreEdit_, 3);
  patternRow->addWidget(new QLabel(QStringLiteral("(*)"), this));
  patternRow->addWidget(backEdit_, 1);
  auto* range = new QGroupBox(QStringLiteral("范围"), this);
  auto* rangeRow = new QHBoxLayout(range);
  rangeRow->addWidget(new QLabel(QStringLiteral("从"), range));
  rangeRow->addWidget(fromEdit_);
  rangeRow->addWidget(new QLabel(QStringLiteral("到"), range));
  rangeRow->addWidget(toEdit_);
  rangeRow->addWidget(new QLabel(QStringLiteral("通配符"), range));
  rangeRow->addWidget(wildEdit_);
  rangeRow->addStretch();
  rangeRow->addWidget(generate);

  auto* ok = Named(new QPushButton(QStringLiteral("确定"), this), "OKBtn");
  ok->setDefault(true);
  auto* cancel = Named(new QPushButton(QStringLiteral("取消"), this), "CancelBtn");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(patternRow);
  layout->addWidget(range);
  layout->addWidget(listMemo_, 1);
  layout->addLayout(buttons);
  resize(520, 380);

  connect(generate, &QPushButton::clicked, this, &TBatchDialog::Generate);
  // OK accepts without generating. Triples then reflects the last Generate press, or an empty list
  // if Generate was never pressed.
  connect(ok, &QPushButton::clicked, this, &TBatchDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &TBatchDialog::reject);
}

void TBatchDialog::Generate() {
  // Each press reads the fields as they are now and replaces both urls_ and the displayed list.
  urls_ = GenerateBatchURLs({S(foreEdit_->text()), S(backEdit_->text()), fromEdit_->value(),
                             toEdit_->value(), wildEdit_->value()},
                            secureHttp_);
  QStringList lines;
  for (const std::string& url : urls_) lines.append(Q(url));
  // One URL per line. Edits made in the box are not taken, because Triples uses urls_.
  listMemo_->setPlainText(lines.join(QLatin1Char('\n')));
}

// Recomputed from the stored URLs on every call.
TURLTriples TBatchDialog::Triples() const { return BatchTriples(urls_); }

}  // namespace nsk
