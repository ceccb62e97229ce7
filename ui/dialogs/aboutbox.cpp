// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/dialogs/aboutbox.h"

#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/dialogs/dialogparts.h"
#include "ui/widgets/icons.h"

namespace nsk {
namespace {

// A link: purple, blue while the mouse is over it; a click opens its target.
class TLinkLabel final : public QLabel {
 public:
  // The cursor and the first colour are set here; the label's text is shown as given and only the
  // style changes.
  TLinkLabel(const QString& text, QString target, QWidget* parent)
      : QLabel(text, parent), target_(std::move(target)) {
    setCursor(Qt::PointingHandCursor);
    Colour(false);
  }

 protected:
  // Entering and leaving swap the whole style sheet, which is why the underline appears in both
  // versions.
  void enterEvent(QEnterEvent*) override { Colour(true); }
  void leaveEvent(QEvent*) override { Colour(false); }
  // Any button's release hands the target to the desktop's handler for its scheme; whether it
  // opened is not checked.
  void mouseReleaseEvent(QMouseEvent*) override { QDesktopServices::openUrl(QUrl(target_)); }

 private:
  void Colour(bool over) {
    setStyleSheet(over ? QStringLiteral("color: blue; text-decoration: underline;")
                       : QStringLiteral("color: purple; text-decoration: underline;"));
  }
  QString target_;
};

}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("关于"));
  auto* picture = new QLabel(this);
  picture->setPixmap(ApplicationIcon().pixmap(64, 64));
  auto* name = Named(new QLabel(QStringLiteral("Lumo下载器 1.10"), this), "ProductName");
  QFont bold = name->font();
  bold.setBold(true);
  // The name is drawn 1.4 times the dialog's point size, in bold and blue.
  bold.setPointSizeF(bold.pointSizeF() * 1.4);
  name->setFont(bold);
  name->setStyleSheet(QStringLiteral("color: blue;"));
  auto* home = new TLinkLabel(QStringLiteral("Lumo下载主页"), QString::fromLatin1(kHomePageURL), this);
  home->setObjectName(QStringLiteral("HomeLink"));
  auto* mail = new TLinkLabel(QStringLiteral("发信给我"), QString::fromLatin1(kMakerMailURL), this);
  mail->setObjectName(QStringLiteral("MailLink"));
  auto* ok = Named(new QPushButton(QStringLiteral("确定"), this), "OKBtn");
  // As the default button, Enter presses OK, which accepts the dialog.
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* text = new QVBoxLayout;
  text->addWidget(name);
  text->addSpacing(8);
  text->addWidget(home);
  text->addWidget(mail);
  auto* top = new QHBoxLayout;
  // The picture keeps to the top while the text column takes all spare width through its stretch
  // of 1.
  top->addWidget(picture, 0, Qt::AlignTop);
  top->addSpacing(12);
  top->addLayout(text, 1);
  auto* buttons = new QHBoxLayout;
  // The stretch pushes the OK button to the right edge.
  buttons->addStretch();
  buttons->addWidget(ok);
  // Giving the dialog as parent installs this layout on it; the nested layouts become its
  // children.
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);
}

}  // namespace nsk
