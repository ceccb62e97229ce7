// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/dialogs/pagelinkdialog.h"

#include <fstream>
#include <utility>

#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "engine/pagefetch.h"
#include "engine/pagelinks.h"
#include "engine/pagerequest.h"
#include "platform/utf8.h"
#include "ui/dialogs/dialogparts.h"
#include "ui/dialogs/pagelinkrules.h"

namespace nsk {
namespace {

// The first kMaxPageBytes bytes of a file; empty when it cannot be read.
std::string PageFile(const std::string& path) {
  // The stream is opened in binary so the page's bytes reach the decoder unchanged, and at most
  // kMaxPageBytes are read: a longer file is cut at that length.
  std::ifstream in(path, std::ios::binary);
  std::string page(kMaxPageBytes, '\0');
  in.read(page.data(), static_cast<std::streamsize>(page.size()));
  // gcount() is the number of bytes actually read, so a short file shrinks the buffer to its size,
  // and a file that cannot be opened reads nothing and leaves the string empty.
  page.resize(static_cast<std::size_t>(in.gcount()));
  return page;
}

// A page in another encoding than UTF-8 is taken for the Chinese code page.
QString PageText(const std::string& page) { return Q(TextFromFile(page)); }

}  // namespace

// The settings are kept by reference and the history is moved in; it is handed back through
// PageHistory() after the run.
TPageLinkDialog::TPageLinkDialog(const TRegistryInfo& settings,
                                 std::vector<std::string> pageHistory, QWidget* parent)
    : QDialog(parent), settings_(settings), pageHistory_(std::move(pageHistory)) {
  setWindowTitle(QStringLiteral("主页链接下载"));
  homepageEdit_ = Named(new QComboBox(this), "HomepageEdit");
  homepageEdit_->setEditable(true);
  // Only fetched pages join the history, not every text confirmed with Enter.
  homepageEdit_->setInsertPolicy(QComboBox::NoInsert);
  for (const std::string& url : pageHistory_) homepageEdit_->addItem(Q(url));
  // Without this the editable box would start showing the first history URL instead of an empty
  // text.
  homepageEdit_->setCurrentText(QString());
  refererEdit_ = Named(new QLineEdit(this), "RefererEdit");
  urlButton_ = Named(new QRadioButton(QStringLiteral("从URL导入"), this), "URLBtn");
  fileButton_ = Named(new QRadioButton(QStringLiteral("从文件导入"), this), "FileBtn");
  // The URL source is the starting one, so the UpdateControls() call at the end enables the URL
  // box and 获取页面 and disables 浏览....
  urlButton_->setChecked(true);
  browseButton_ = Named(new QPushButton(QStringLiteral("浏览..."), this), "BrowseBtn");
  getButton_ = Named(new QPushButton(QStringLiteral("获取页面"), this), "GetBtn");
  auto* abort = Named(new QPushButton(QStringLiteral("中止"), this), "AbortBtn");
  // Plain text only: the page is shown, never rendered.
  pageMemo_ = Named(NewListBox(this), "PageMemo");
  statusLabel_ = Named(new QLabel(this), "StatusLabel");

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("URL"), homepageEdit_);
  form->addRow(QStringLiteral("提交者"), refererEdit_);
  auto* sourceRow = new QHBoxLayout;
  sourceRow->addWidget(urlButton_);
  sourceRow->addWidget(fileButton_);
  sourceRow->addStretch();
  sourceRow->addWidget(browseButton_);
  sourceRow->addWidget(getButton_);
  sourceRow->addWidget(abort);
  okButton_ = Named(new QPushButton(QStringLiteral("确定"), this), "OKBtn");
  okButton_->setDefault(true);
  auto* cancel = Named(new QPushButton(QStringLiteral("取消"), this), "CancelBtn");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(statusLabel_, 1);
  buttons->addWidget(okButton_);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(sourceRow);
  layout->addWidget(pageMemo_, 1);
  layout->addLayout(buttons);
  resize(600, 440);

  // Only one radio button is connected: both share this dialog as parent and are exclusive, so
  // switching the source always toggles this one.
  connect(urlButton_, &QRadioButton::toggled, this, &TPageLinkDialog::UpdateControls);
  connect(browseButton_, &QPushButton::clicked, this, &TPageLinkDialog::Browse);
  connect(getButton_, &QPushButton::clicked, this, &TPageLinkDialog::GetPage);
  // Abort only asks the fetch to stop; fetch_ is cleared only in PageArrived or the destructor, so
  // until then the controls stay in their fetching state.
  connect(abort, &QPushButton::clicked, this, [this] {
    if (fetch_) fetch_->Abort();
  });
  connect(okButton_, &QPushButton::clicked, this, &TPageLinkDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &TPageLinkDialog::reject);
  UpdateControls();
}

// The fetch is aborted and its thread joined before the controls it reports to go.
TPageLinkDialog::~TPageLinkDialog() { fetch_.reset(); }

void TPageLinkDialog::UpdateControls() {
  const TPageLinkControls c = PageLinkControlsFor(fileButton_->isChecked(), fetch_ != nullptr);
  homepageEdit_->setEnabled(c.URLBox);
  getButton_->setEnabled(c.Get);
  browseButton_->setEnabled(c.Browse);
  urlButton_->setEnabled(c.Sources);
  fileButton_->setEnabled(c.Sources);
  okButton_->setEnabled(c.OK);
}

void TPageLinkDialog::Browse() {
  QFileDialog chooser(this, QString(), QString(),
                      QStringLiteral("HTML File(*.htm *.html);;All Files(*.*)"));
  chooser.setObjectName(QStringLiteral("BrowseDialog"));
  chooser.setAcceptMode(QFileDialog::AcceptOpen);
  chooser.setFileMode(QFileDialog::ExistingFile);
  chooser.setDefaultSuffix(QStringLiteral("htm"));
  // A cancelled chooser or one without a file leaves the memo as it was.
  if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return;
  // A file replaces the memo's text but leaves the referer box as it is.
  pageMemo_->setPlainText(PageText(PageFile(S(chooser.selectedFiles().constFirst()))));
}

void TPageLinkDialog::GetPage() {
  const std::string url = S(homepageEdit_->currentText());
  // A click while a fetch runs, or on a URL that PageURLFetchable rejects under the SecureHttp
  // setting, changes nothing at all.
  if (fetch_ || !PageURLFetchable(url, settings_.SecureHttp)) return;
  const auto known = pageHistory_.size();
  RememberPage(pageHistory_, url);
  // The combo box gets an item only when RememberPage grew the history, so a URL it did not add
  // does not appear twice in the list.
  if (pageHistory_.size() != known) homepageEdit_->addItem(Q(url));
  pageMemo_->clear();
  // The referer box is filled from the URL before the fetch starts, so Referer() holds it even if
  // the fetch is aborted.
  refererEdit_->setText(Q(PageReferer(url)));
  // The fetch reports on its own thread; the reports are queued to this dialog's thread
  // and dropped once the dialog is gone.
  fetch_ = std::make_unique<TPageFetch>(
      url, PageFetchOptionsOf(settings_),
      [this](const std::string& status) {
        // The status text is converted to a QString before queuing, so the queued call owns its
        // own copy of it.
        QMetaObject::invokeMethod(
            this, [this, text = Q(status)] { statusLabel_->setText(text); },
            Qt::QueuedConnection);
      },
      [this](std::string page) {
        QMetaObject::invokeMethod(
            this, [this, page = std::move(page)] { PageArrived(page); }, Qt::QueuedConnection);
      });
  // With fetch_ now set, UpdateControls disables 获取页面, both sources and OK until the page arrives.
  UpdateControls();
}

void TPageLinkDialog::PageArrived(const std::string& page) {
  // The fetch has reported its end; its thread ends now.
  fetch_.reset();
  // The page is shown decoded; the user may edit it before OK, and Triples() reads the memo, not
  // the fetched bytes.
  pageMemo_->setPlainText(PageText(page));
  // fetch_ is null again, so the source buttons, 获取页面 and OK take input once more.
  UpdateControls();
}

// The links come from the memo's current text and the referer box's current text, whichever source
// filled them.
TURLTriples TPageLinkDialog::Triples() const {
  return ExtractPageLinks(Page(), Referer(), settings_.SecureHttp);
}

std::string TPageLinkDialog::Page() const { return S(pageMemo_->toPlainText()); }
std::string TPageLinkDialog::Referer() const { return S(refererEdit_->text()); }

// Every way of closing (OK, Cancel, Escape, the close box) comes through here, so a running fetch
// is always asked to stop; the object itself is freed in the destructor.
void TPageLinkDialog::done(int result) {
  if (fetch_) fetch_->Abort();
  QDialog::done(result);
}

}  // namespace nsk
