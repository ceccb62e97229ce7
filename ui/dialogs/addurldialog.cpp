// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/dialogs/addurldialog.h"

#include <utility>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ui/dialogs/dialogparts.h"

namespace nsk {
namespace {

// The range matches the clamp in URLInfoFromForm. The 60 is only a start value; the constructor
// sets each box from the form.
QSpinBox* TimeoutEdit(QWidget* parent, const char* name) {
  auto* edit = Named(new QSpinBox(parent), name);
  edit->setRange(10, 10000);
  edit->setValue(60);
  return edit;
}

}  // namespace

// open() returns at once instead of blocking, and WA_DeleteOnClose frees the box when it closes.
// The title is borrowed from parent, and is empty without one.
void ShowDialogProblem(QWidget* parent, const std::string& text) {
  auto* box = new QMessageBox(QMessageBox::Warning, parent ? parent->windowTitle() : QString(),
                              Q(text), QMessageBox::Ok, parent);
  box->setObjectName(QStringLiteral("ProblemBox"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->open();
}

TAddURLDialog::TAddURLDialog(const TRegistryInfo& settings, const TURLInfo* editing,
                             TEditSettingsFn editProxies, QWidget* parent)
    : QDialog(parent), settings_(settings), editProxies_(std::move(editProxies)) {
  setWindowTitle(editing ? QStringLiteral("编辑URL") : QStringLiteral("增加URL"));
  setModal(true);

  urlBox_ = Named(new QComboBox(this), "URLBox");
  urlBox_->setEditable(true);
  // NoInsert keeps typed text out of the history list. Index -1 with an empty text starts the box
  // blank instead of on the first history entry.
  urlBox_->setInsertPolicy(QComboBox::NoInsert);
  for (const std::string& url : settings_.URLHistory) urlBox_->addItem(Q(url));
  urlBox_->setCurrentIndex(-1);
  urlBox_->setEditText(QString());

  authBox_ = Named(new QCheckBox(QStringLiteral("身份验证"), this), "AuthBox");
  // The login and proxy controls stay disabled until OnURLChanged accepts a URL.
  authBox_->setEnabled(false);
  userEdit_ = Named(new QLineEdit(this), "UserEdit");
  passwordEdit_ = Named(new QLineEdit(this), "PasswordEdit");
  passwordEdit_->setEchoMode(QLineEdit::Password);
  auto* authGroup = new QGroupBox(this);
  auto* authLayout = new QFormLayout(authGroup);
  authLayout->addRow(authBox_);
  authLayout->addRow(QStringLiteral("用户名"), userEdit_);
  authLayout->addRow(QStringLiteral("口令"), passwordEdit_);

  connectionEdit_ = TimeoutEdit(this, "ConnectionEdit");
  dataEdit_ = TimeoutEdit(this, "DataEdit");
  auto* timeGroup = new QGroupBox(QStringLiteral("超时"), this);
  auto* timeLayout = new QFormLayout(timeGroup);
  timeLayout->addRow(QStringLiteral("连接"), connectionEdit_);
  timeLayout->addRow(QStringLiteral("数据"), dataEdit_);

  proxyBox_ = Named(new QComboBox(this), "ProxyBox");
  proxyBox_->setEnabled(false);
  auto* editProxy =
      Named(new QPushButton(QStringLiteral("编辑代理服务器..."), this), "EditProxyBtn");
  // Without a callback the button cannot be used.
  editProxy->setEnabled(static_cast<bool>(editProxies_));
  refererEdit_ = Named(new QLineEdit(this), "RefererEdit");
  userAgentBox_ = Named(new QComboBox(this), "UserAgentBox");
  userAgentBox_->setEditable(true);
  userAgentBox_->setInsertPolicy(QComboBox::NoInsert);
  for (const std::string& agent : UserAgentPresets()) userAgentBox_->addItem(Q(agent));

  okButton_ = Named(new QPushButton(QStringLiteral("确定"), this), "OKBtn");
  okButton_->setDefault(true);
  // OK starts disabled; OnURLChanged enables it only while the text is an accepted URL.
  okButton_->setEnabled(false);
  auto* cancel = Named(new QPushButton(QStringLiteral("取消"), this), "CancelBtn");

  auto* proxyRow = new QHBoxLayout;
  proxyRow->addWidget(proxyBox_, 1);
  proxyRow->addWidget(editProxy);
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("URL"), urlBox_);
  form->addRow(authGroup);
  form->addRow(timeGroup);
  form->addRow(QStringLiteral("代理服务器"), proxyRow);
  form->addRow(QStringLiteral("提交者"), refererEdit_);
  form->addRow(QStringLiteral("用户代理"), userAgentBox_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(okButton_);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(buttons);
  resize(480, 0);

  // Each edit of the URL text rebuilds the proxy list and resets the login box to the scheme's
  // default.
  connect(urlBox_, &QComboBox::editTextChanged, this, &TAddURLDialog::OnURLChanged);
  connect(authBox_, &QCheckBox::toggled, this, &TAddURLDialog::OnAuthChanged);
  connect(editProxy, &QPushButton::clicked, this, &TAddURLDialog::OnEditProxies);
  connect(okButton_, &QPushButton::clicked, this, &TAddURLDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &TAddURLDialog::reject);

  const TURLForm values = editing ? URLFormOf(*editing) : NewURLForm(settings_);
  if (editing) {
    urlBox_->setEditText(Q(values.URL));
    OnURLChanged();  // runs even when the text equals the empty start
    // Set after OnURLChanged, which would otherwise leave the scheme default.
    authBox_->setChecked(values.Auth);
    // The proxy list is rebuilt from the URL, so the row's proxy is matched by title. If that
    // title is no longer offered, the default selection stays.
    const int proxy = proxyBox_->findText(Q(editing->Proxy.Title.Str()), Qt::MatchExactly);
    if (proxy >= 0) proxyBox_->setCurrentIndex(proxy);
  }
  // Called for a new row too, where the box is unchecked, so user and password start disabled.
  OnAuthChanged();
  userEdit_->setText(Q(values.User));
  passwordEdit_->setText(Q(values.Password));
  connectionEdit_->setValue(values.ConnectTimeout);
  dataEdit_->setValue(values.DataTimeout);
  refererEdit_->setText(Q(values.Referer));
  userAgentBox_->setEditText(Q(values.UserAgent));
}

TURLForm TAddURLDialog::Form() const {
  TURLForm form;
  form.URL = S(urlBox_->currentText());
  form.Auth = authBox_->isChecked();
  form.User = S(userEdit_->text());
  form.Password = S(passwordEdit_->text());
  // currentData is the settings index stored by OnURLChanged, not the position in the box.
  form.ProxyIndex = proxyBox_->currentIndex() >= 0 ? proxyBox_->currentData().toInt() : -1;
  form.Referer = S(refererEdit_->text());
  form.UserAgent = S(userAgentBox_->currentText());
  form.ConnectTimeout = connectionEdit_->value();
  form.DataTimeout = dataEdit_->value();
  return form;
}

TURLInfo TAddURLDialog::Record(const TURLInfo* previous) const {
  return URLInfoFromForm(settings_, Form(), previous);
}

void TAddURLDialog::accept() {
  // On failure a non-blocking warning appears and the dialog stays open with its values.
  if (const std::string problem = URLFormProblem(Form(), settings_.SecureHttp); !problem.empty()) {
    ShowDialogProblem(this, problem);
    return;
  }
  QDialog::accept();
}

void TAddURLDialog::OnURLChanged() {
  const TURLChange change = URLChangeFor(settings_, S(urlBox_->currentText()));
  okButton_->setEnabled(change.OK);
  authBox_->setEnabled(change.AuthEnabled);
  authBox_->setChecked(change.AuthChecked);
  proxyBox_->clear();
  for (const TProxyItem& item : change.Proxies) proxyBox_->addItem(Q(item.Title), item.Index);
  // -1 leaves no proxy chosen, which Form turns into ProxyIndex -1 and URLInfoFromForm into a
  // direct connection.
  proxyBox_->setCurrentIndex(change.SelectedProxy);
  proxyBox_->setEnabled(change.ProxyEnabled);
}

void TAddURLDialog::OnAuthChanged() {
  // Disabled line edits are drawn grey by the style.
  userEdit_->setEnabled(authBox_->isChecked());
  passwordEdit_->setEnabled(authBox_->isChecked());
}

void TAddURLDialog::OnEditProxies() {
  // After the proxies were replaced, the list is rebuilt from the new settings. This also resets
  // the selection and the login check to the scheme defaults.
  if (editProxies_ && editProxies_(this)) OnURLChanged();
}

}  // namespace nsk
