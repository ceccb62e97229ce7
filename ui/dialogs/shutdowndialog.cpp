// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/dialogs/shutdowndialog.h"

#include <utility>

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace nsk {

TShutdownDialog::TShutdownDialog(std::function<void()> shutDown, QWidget* parent,
                                 std::chrono::milliseconds tick)
    : QDialog(parent), shutDown_(std::move(shutDown)) {
  // With WA_DeleteOnClose the dialog frees itself after closing, which is why it must be created
  // with new.
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(true);
  setWindowTitle(QStringLiteral("关闭计算机"));

  timeBar_ = new QProgressBar(this);
  timeBar_->setObjectName(QStringLiteral("TimeBar"));
  // The bar runs from 0 to the countdown's start and fills as seconds pass, while the label counts
  // the seconds left down.
  timeBar_->setRange(0, countdown_.Start());
  timeBar_->setValue(0);
  timeBar_->setTextVisible(false);
  timeLabel_ = new QLabel(QString::fromStdString(ShutdownCountdownText(countdown_.Left())), this);
  timeLabel_->setObjectName(QStringLiteral("TimeLabel"));

  auto* ok = new QPushButton(QStringLiteral("确定"), this);
  ok->setObjectName(QStringLiteral("OkBtn"));
  auto* cancel = new QPushButton(QStringLiteral("取消"), this);
  cancel->setObjectName(QStringLiteral("CancelBtn"));
  // An Enter pressed by chance does not shut the computer down.
  ok->setAutoDefault(false);
  // With Cancel as the default button, Enter cancels the shut-down as Escape does.
  cancel->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &TShutdownDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &TShutdownDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(timeBar_);
  layout->addWidget(timeLabel_);
  layout->addLayout(buttons);

  // The timer is only set up here; showEvent starts it.
  timer_.setInterval(tick);
  connect(&timer_, &QTimer::timeout, this, &TShutdownDialog::OnTick);
}

void TShutdownDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only a show requested by the program starts the timer, and only while time is left and it is
  // not yet running, so showing the window again never restarts or doubles the countdown.
  if (!event->spontaneous() && countdown_.Left() > 0 && !timer_.isActive()) timer_.start();
}

void TShutdownDialog::accept() {
  // Stopping the timer first keeps a tick from arriving while the shut-down runs.
  timer_.stop();
  // Taken out before the call, so that a second OK or a late tick cannot run it again.
  if (auto shutDown = std::exchange(shutDown_, nullptr)) shutDown();
  QDialog::accept();
}

void TShutdownDialog::reject() {
  timer_.stop();
  // After Cancel the function is gone, so even a later accept() runs nothing.
  shutDown_ = nullptr;
  QDialog::reject();
}

void TShutdownDialog::OnTick() {
  // Tick() reports whether the countdown ran out; label and bar are updated first, so the window
  // shows the end before it closes.
  const bool ranOut = countdown_.Tick();
  timeLabel_->setText(QString::fromStdString(ShutdownCountdownText(countdown_.Left())));
  timeBar_->setValue(countdown_.Passed());
  // Running out takes the same path as OK, so the shut-down still runs only once.
  if (ranOut) accept();
}

}  // namespace nsk
