// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/dialogs/proxydialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/dialogs/dialogparts.h"
#include "ui/dialogs/optionsform.h"

namespace nsk {
namespace {

// The captions follow the order of the TProxyType values: Type() casts the index of the checked
// button straight to a TProxyType, so this order must match it.
constexpr std::array<const char*, 7> kTypeNames = {
    "Direct Connection",          "HTTP",
    "FTP <User user@host:port>",  "FTP <User user@host port>",
    "FTP <Open host>",            "FTP <Site host>",
    "FTP <Site user@host>",
};

}  // namespace

TProxyDialog::TProxyDialog(const TProxyInfo* editing, bool first, QWidget* parent)
    : QDialog(parent), first_(first) {
  setWindowTitle(QStringLiteral("代理服务器设置"));
  // A null editing pointer gives a default TProxyInfo; the proxy is copied, so the dialog keeps no
  // pointer to it.
  const TProxyInfo p = editing ? *editing : TProxyInfo{};
  title_ = Named(new QLineEdit(Q(p.Title.Str()), this), "TitleEdit");
  address_ = Named(new QLineEdit(Q(p.Address.Str()), this), "AddressEdit");
  port_ = Named(new QLineEdit(Q(p.Port.Str()), this), "PortEdit");
  typeGroup_ = Named(new QGroupBox(QStringLiteral("类型"), this), "TypeGrp");
  auto* typeColumn = new QVBoxLayout(typeGroup_);
  for (std::size_t i = 0; i < types_.size(); ++i) {
    types_[i] = new QRadioButton(QString::fromLatin1(kTypeNames[i]), typeGroup_);
    typeColumn->addWidget(types_[i]);
    // Each change of type fires toggled on both the old and the new button, so UpdateControls runs
    // twice; it only sets enabled states, so the second run changes nothing.
    connect(types_[i], &QRadioButton::toggled, this, [this] { UpdateControls(); });
  }
  const auto type = static_cast<std::size_t>(p.ProxyType);
  // A stored type outside the seven buttons falls back to the first, e.g. a value of 9 checks
  // "Direct Connection".
  types_[type < types_.size() ? type : 0]->setChecked(true);
  noCache_ = Named(new QCheckBox(QStringLiteral("无缓存"), this), "NoCacheBox");
  // The stored flags are integers; any non-zero value shows as checked.
  noCache_->setChecked(p.NoCache != 0);
  pasv_ = Named(new QCheckBox(QStringLiteral("PASV模式"), this), "PasvBox");
  pasv_->setChecked(p.PASV != 0);
  auth_ = Named(new QCheckBox(QStringLiteral("身份验证"), this), "AuthBox");
  auth_->setChecked(p.Authenticate != 0);
  connect(auth_, &QCheckBox::toggled, this, [this] { UpdateControls(); });
  user_ = Named(new QLineEdit(Q(p.ProxyUser.Str()), this), "UserEdit");
  password_ = Named(new QLineEdit(Q(p.ProxyPassword.Str()), this), "PasswordEdit");
  password_->setEchoMode(QLineEdit::Password);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("标题"), title_);
  form->addRow(QStringLiteral("地址"), address_);
  form->addRow(QStringLiteral("端口"), port_);
  auto* login = new QFormLayout;
  login->addRow(auth_);
  login->addRow(QStringLiteral("用户名"), user_);
  login->addRow(QStringLiteral("口令"), password_);
  auto* right = new QVBoxLayout;
  right->addWidget(noCache_);
  right->addWidget(pasv_);
  right->addLayout(login);
  right->addStretch();
  auto* middle = new QHBoxLayout;
  middle->addWidget(typeGroup_);
  middle->addLayout(right);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(middle);
  layout->addLayout(OkCancelRow(this));
  // The enabled states start from the loaded type, login flag and first-proxy rule.
  UpdateControls();
}

// Returns the index of the checked button as a type, and Direct if none is checked.
TProxyType TProxyDialog::Type() const {
  for (std::size_t i = 0; i < types_.size(); ++i)
    if (types_[i]->isChecked()) return static_cast<TProxyType>(i);
  return TProxyType::Direct;
}

void TProxyDialog::UpdateControls() {
  if (!auth_) return;  // still building
  // The rules come from ProxyControlsFor, which fixes the first proxy's type and ties user and
  // password to the authentication box.
  const TProxyControls c = ProxyControlsFor(Type(), auth_->isChecked(), first_);
  typeGroup_->setEnabled(c.Type);
  address_->setEnabled(c.AddressPort);
  port_->setEnabled(c.AddressPort);
  noCache_->setEnabled(c.NoCache);
  pasv_->setEnabled(c.Pasv);
  auth_->setEnabled(c.Auth);
  user_->setEnabled(c.UserPassword);
  password_->setEnabled(c.UserPassword);
}

// A fresh TProxyInfo is filled from the controls, so any field the dialog does not show takes its
// default value rather than the edited proxy's.
TProxyInfo TProxyDialog::Proxy() const {
  TProxyInfo p;
  p.Title = S(title_->text());
  p.Address = S(address_->text());
  p.Port = S(port_->text());
  p.ProxyType = Type();
  // Check boxes are stored back as 1 or 0.
  p.NoCache = noCache_->isChecked() ? 1 : 0;
  p.PASV = pasv_->isChecked() ? 1 : 0;
  p.Authenticate = auth_->isChecked() ? 1 : 0;
  p.ProxyUser = S(user_->text());
  p.ProxyPassword = S(password_->text());
  return p;
}

// A null editing pointer starts from a default TCategoryInfo, copied like the proxy above.
TCategoryDialog::TCategoryDialog(const TCategoryInfo* editing, QWidget* parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("类别设置"));
  const TCategoryInfo c = editing ? *editing : TCategoryInfo{};
  description_ = Named(new QLineEdit(Q(c.Description.Str()), this), "DescriptionEdit");
  directory_ = Named(new QLineEdit(Q(c.Directory.Str()), this), "DirEdit");
  auto* browse = Named(new QPushButton(QStringLiteral("浏览..."), this), "BrowseBtn");
  connect(browse, &QPushButton::clicked, this, [this] {
    // The chooser starts at the folder typed in the box; a cancelled chooser returns an empty
    // string and leaves the box unchanged.
    const QString folder = QFileDialog::getExistingDirectory(this, QString(), directory_->text());
    if (!folder.isEmpty()) directory_->setText(folder);
  });
  auto* folder = new QHBoxLayout;
  folder->addWidget(directory_, 1);
  folder->addWidget(browse);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("描述"), description_);
  form->addRow(QStringLiteral("路径"), folder);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(OkCancelRow(this));
  // Wide enough for a path, and only as tall as the layout needs.
  resize(420, sizeHint().height());
}

// Only description and folder are filled; any other field of the category takes its default value.
TCategoryInfo TCategoryDialog::Category() const {
  TCategoryInfo c;
  c.Description = S(description_->text());
  c.Directory = S(directory_->text());
  return c;
}

}  // namespace nsk
