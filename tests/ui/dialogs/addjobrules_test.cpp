// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/urlintake.h"
#include "ui/dialogs/addjobrules.h"

namespace nsk {
namespace {

// Builds a proxy entry with only its title and type set, so the settings below can hold one proxy
// of each kind, told apart by name.
TProxyInfo Proxy(const char* title, TProxyType type) {
  TProxyInfo p;
  p.Title = title;
  p.ProxyType = type;
  return p;
}

// Settings with proxies of every kind and two categories.
TRegistryInfo Settings() {
  TRegistryInfo s;
  s.Proxies = {Proxy("Direct Connection", TProxyType::Direct),
               Proxy("ftpgate", TProxyType::FtpSite),
               Proxy("squid", TProxyType::Http),
               Proxy("ftpopen", TProxyType::FtpOpen)};
  // DefaultHttp 2 points at "squid", the Http proxy, and DefaultFtp 3 at "ftpopen". The tests
  // below rely on these indices: for example, the http proxy list selects position 1 because index
  // 2 is the second proxy an http URL may use.
  s.DefaultHttp = 2;
  s.DefaultFtp = 3;
  TCategoryInfo a, b;
  a.Description = "一般";
  a.Directory = "/home/u/下载";
  b.Description = "软件";
  b.Directory = "/srv/soft/";
  s.Categories = {a, b};
  // CurrentCategory 1 is "软件", so a fresh job form starts in "/srv/soft/" with its trailing slash.
  // The non-ASCII names and folder come back unchanged in the job's Category and FileName further
  // down.
  s.CurrentCategory = 1;
  s.User = "anonymous";
  s.Password = "me@example.com";
  s.Referer = "http://ref.example/";
  s.UserAgent = "Skimbler/1.0";
  // The login, referer, agent and timeouts are the values that NewURLForm and AppendURLRow copy
  // into each new form or row, as the later tests check.
  s.ConnectionTimeout = 45;
  s.DataTimeout = 90;
  return s;
}

TURLInfo Row(const char* url) {
  TURLInfo r;
  r.URL = url;
  return r;
}

// Reduces rows to their URLs in order, so that a whole list can be compared with one EXPECT_EQ.
std::vector<std::string> URLsOf(const std::vector<TURLInfo>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.URL);
  return out;
}

TEST(AddJobRules, RowButtonsFollowTheSelection) {
  // Each case gives a row count, the selected index (-1 for none) and the four button states. In
  // these cases the first two follow any valid selection, the third needs a row above and the
  // fourth a row below.
  struct Case {
    int rows, selected;
    TRowButtons want;
  } cases[] = {
      {0, -1, {false, false, false, false}},
      {3, -1, {false, false, false, false}},
      {1, 0, {true, true, false, false}},  // the only row moves nowhere
      {3, 0, {true, true, false, true}},
      {3, 1, {true, true, true, true}},
      {3, 2, {true, true, true, false}},
      {3, 3, {false, false, false, false}},  // a stale selection past the end
  };
  for (const auto& c : cases) {
    // The trace labels a failure with the case's numbers; otherwise every case would report the
    // same source line.
    SCOPED_TRACE(std::to_string(c.rows) + " rows, selected " + std::to_string(c.selected));
    EXPECT_EQ(RowButtonsFor(c.rows, c.selected), c.want);
  }
}

TEST(AddJobRules, MovingTheFirstRowDownThenUpRestoresTheOrder) {
  std::vector<TURLInfo> rows = {Row("http://a/1"), Row("http://b/2"), Row("http://c/3")};
  // MoveRow returns the moved row's new index. Feeding it back as the selection moves the same row
  // again: 0 down gives 1, then 1 up gives 0.
  int sel = MoveRow(rows, 0, +1);
  EXPECT_EQ(sel, 1);
  EXPECT_EQ(URLsOf(rows), (std::vector<std::string>{"http://b/2", "http://a/1", "http://c/3"}));
  sel = MoveRow(rows, sel, -1);
  EXPECT_EQ(sel, 0);
  EXPECT_EQ(URLsOf(rows), (std::vector<std::string>{"http://a/1", "http://b/2", "http://c/3"}));
  // Past either end nothing moves.
  EXPECT_EQ(MoveRow(rows, 0, -1), 0);
  EXPECT_EQ(MoveRow(rows, 2, +1), 2);
  // The refused moves also leave the order untouched, not only the returned index.
  EXPECT_EQ(URLsOf(rows), (std::vector<std::string>{"http://a/1", "http://b/2", "http://c/3"}));
}

TEST(AddJobRules, WhichTextsAreURLs) {
  struct Case {
    const char* url;
    bool accepted;
  } cases[] = {
      {"http://host/a.zip", true},
      {"HTTP://HOST/A.ZIP", true},
      {"ftp://host/pub/x.iso", true},
      {"http:///a.zip", false},       // empty host
      {"https://host/a.zip", true},   // while secure http is on (the default)
      {"gopher://host/a.zip", false}, // another scheme
      {"http://host/", false},        // no file name
      {"http://host/a\x01.zip", false},
      {"http://host/a.zip\r\nX: y", false},
      {"http://host/..", false},
      {"", false},
  };
  // Each text is checked twice, by URLAccepted directly and through URLChangeFor, whose OK flag
  // must agree with it for every case.
  for (const auto& c : cases) {
    // The trace goes through VisibleText because several cases hold control characters such as
    // \x01 and \r\n.
    SCOPED_TRACE(VisibleText(c.url));
    EXPECT_EQ(URLAccepted(c.url, true), c.accepted);
    EXPECT_EQ(URLChangeFor(Settings(), c.url).OK, c.accepted);
  }
  // With the second argument false, the https URL accepted above is refused. Turning SecureHttp
  // off in the settings has the same effect on URLChangeFor.
  EXPECT_FALSE(URLAccepted("https://host/a.zip", false)) << "secure http turned off";
  TRegistryInfo off = Settings();
  off.SecureHttp = false;
  EXPECT_FALSE(URLChangeFor(off, "https://host/a.zip").OK);
}

TEST(AddJobRules, URLChangeOffersTheProxiesTheSchemeCanUse) {
  const TRegistryInfo s = Settings();
  // For http only the Direct and Http proxies are offered, and each item keeps its index in
  // s.Proxies. The FtpSite and FtpOpen entries at 1 and 3 are left out.
  const TURLChange http = URLChangeFor(s, "http://host/a.zip");
  EXPECT_TRUE(http.OK);
  EXPECT_TRUE(http.AuthEnabled);
  EXPECT_FALSE(http.AuthChecked);
  EXPECT_TRUE(http.ProxyEnabled);
  EXPECT_EQ(http.Proxies,
            (std::vector<TProxyItem>{{"Direct Connection", 0}, {"squid", 2}}));
  // SelectedProxy is a position in the offered list, not a settings index. DefaultHttp 2 ("squid")
  // sits at position 1 of {Direct 0, squid 2}.
  ASSERT_EQ(http.SelectedProxy, 1);  // DefaultHttp, index 2

  // The same box switched to ftp: every proxy, the default FTP one, authentication forced.
  const TURLChange ftp = URLChangeFor(s, "ftp://host/a.zip");
  EXPECT_TRUE(ftp.OK);
  EXPECT_FALSE(ftp.AuthEnabled);
  EXPECT_TRUE(ftp.AuthChecked);
  EXPECT_EQ(ftp.Proxies, (std::vector<TProxyItem>{{"Direct Connection", 0},
                                                  {"ftpgate", 1},
                                                  {"squid", 2},
                                                  {"ftpopen", 3}}));
  // For ftp all four proxies are offered in settings order, so the position of DefaultFtp 3 equals
  // its index, 3.
  EXPECT_EQ(ftp.SelectedProxy, 3);

  // A scheme with no host and no file gives OK false, turns every control off and leaves the proxy
  // list empty.
  const TURLChange bad = URLChangeFor(s, "ftp://");
  EXPECT_FALSE(bad.OK);
  EXPECT_FALSE(bad.AuthEnabled);
  EXPECT_FALSE(bad.AuthChecked);
  EXPECT_FALSE(bad.ProxyEnabled);
  EXPECT_TRUE(bad.Proxies.empty());
}

TEST(AddJobRules, AnFtpOnlyProxyIsNeverUsedForHttp) {
  TRegistryInfo s = Settings();
  s.DefaultHttp = 1;  // made FTP-only by an edit of the proxies
  const TURLChange http = URLChangeFor(s, "http://host/a.zip");
  // With the default pointing at an FtpSite proxy, nothing is preselected (-1), and index 1 does
  // not appear in the offered list at all.
  EXPECT_EQ(http.SelectedProxy, -1);
  for (const auto& item : http.Proxies) EXPECT_NE(item.Index, 1);

  // Neither an unchosen proxy nor a forced FTP-only one reaches an http record: both give a
  // direct connection. For ftp the chosen FTP proxy is kept.
  for (const int index : {-1, 1, 3, 99}) {
    SCOPED_TRACE(index);
    TURLForm form = NewURLForm(s);
    form.URL = "http://host/a.zip";
    form.ProxyIndex = index;
    const TURLInfo info = URLInfoFromForm(s, form);
    EXPECT_EQ(info.Proxy.ProxyType, TProxyType::Direct);
  }
  TURLForm ftp = NewURLForm(s);
  ftp.URL = "ftp://host/a.zip";
  ftp.ProxyIndex = 3;
  // For an ftp URL the record's proxy compares equal to s.Proxies[3] in every field.
  EXPECT_EQ(URLInfoFromForm(s, ftp).Proxy, s.Proxies[3]);
}

TEST(AddJobRules, URLFormRecordsAndChecks) {
  const TRegistryInfo s = Settings();
  // NewURLForm fills the login, timeouts, referer and agent from the settings; the URL and proxy
  // are set by hand afterwards.
  TURLForm form = NewURLForm(s);
  EXPECT_EQ(form.User, "anonymous");
  EXPECT_EQ(form.Password, "me@example.com");
  EXPECT_EQ(form.ConnectTimeout, 45);
  EXPECT_EQ(form.DataTimeout, 90);
  EXPECT_EQ(form.Referer, "http://ref.example/");
  EXPECT_EQ(form.UserAgent, "Skimbler/1.0");

  form.URL = "http://host/a.zip";
  form.ProxyIndex = 2;
  form.Auth = true;
  form.User = "bob";
  // An empty string from URLFormProblem means the form can be accepted; any problem comes back as
  // non-empty text.
  EXPECT_EQ(URLFormProblem(form, true), "");
  TURLInfo fresh = URLInfoFromForm(s, form);
  EXPECT_EQ(fresh.Proxy, s.Proxies[2]);
  EXPECT_TRUE(fresh.Auth);
  EXPECT_EQ(fresh.User, "bob");
  // A record built without an old one starts with Speed -1 and Uses 0.
  EXPECT_EQ(fresh.Speed, -1);
  EXPECT_EQ(fresh.Uses, 0);

  // Editing a row keeps its statistics of the run.
  TURLInfo old = fresh;
  old.Speed = 1234;
  old.Uses = 7;
  old.ResumeState = TResumeState::rsResumable;
  form.URL = "http://other/b.zip";
  // Passing the old record as the third argument carries Speed, Uses and ResumeState over from it,
  // while the form supplies the new URL. URLFormOf then turns the record back into a form holding
  // that URL.
  const TURLInfo edited = URLInfoFromForm(s, form, &old);
  EXPECT_EQ(edited.URL, "http://other/b.zip");
  EXPECT_EQ(edited.Speed, 1234);
  EXPECT_EQ(edited.Uses, 7);
  EXPECT_EQ(edited.ResumeState, TResumeState::rsResumable);
  EXPECT_EQ(URLFormOf(edited).URL, "http://other/b.zip");

  // Each entry names a string member of TURLForm through a pointer to member. This lets one loop
  // spoil a different field of a copy of the valid form and expect a problem text each time.
  struct Bad {
    const char* field;
    std::string TURLForm::*member;
    const char* value;
  } bad[] = {
      {"url", &TURLForm::URL, "http://host/a\x7F.zip"},
      {"referer", &TURLForm::Referer, "http://r/\nHost: evil"},
      {"agent", &TURLForm::UserAgent, "x\r\ny"},
      {"user", &TURLForm::User, "a\tb"},
      {"url scheme", &TURLForm::URL, "gopher://host/a"},
  };
  for (const auto& b : bad) {
    SCOPED_TRACE(b.field);
    TURLForm f = form;
    f.*b.member = b.value;
    EXPECT_NE(URLFormProblem(f, true), "");
  }
}

TEST(AddJobRules, AppendedURLsGetTheDefaultsAndOnlyTheFirstComment) {
  const TRegistryInfo s = Settings();
  TJobForm form = NewJobForm(s);
  // A text that is not a URL, or one holding a control character, is refused without adding a row
  // or taking its comment as the job comment.
  EXPECT_FALSE(AppendURLRow(form, s, "not a url", "c0", ""));
  EXPECT_FALSE(AppendURLRow(form, s, "http://host/a\x01", "c0", ""));
  EXPECT_TRUE(form.Rows.empty());
  EXPECT_EQ(form.Comment, "");
  EXPECT_TRUE(AppendURLRow(form, s, "http://host/a.zip", "first", "http://page/"));
  EXPECT_TRUE(AppendURLRow(form, s, "ftp://mirror/a.zip", "second", ""));
  ASSERT_EQ(form.Rows.size(), 2u);
  EXPECT_EQ(form.Comment, "first");
  const TURLInfo& h = form.Rows[0];
  // The http row leaves Auth off and takes DefaultHttp's proxy; the ftp row gets Auth on and
  // DefaultFtp's proxy, the same choices URLChangeFor offers.
  EXPECT_FALSE(h.Auth);
  EXPECT_EQ(h.Proxy, s.Proxies[2]);
  EXPECT_EQ(h.Referer, "http://page/");
  const TURLInfo& f = form.Rows[1];
  EXPECT_TRUE(f.Auth);
  EXPECT_EQ(f.Proxy, s.Proxies[3]);
  EXPECT_EQ(f.Referer, "http://ref.example/");
  EXPECT_EQ(f.ConnectTimeout, 45);
}

TEST(AddJobRules, ANewJobIsBuiltFromTheFormValues) {
  const TRegistryInfo s = Settings();
  TJobForm form = NewJobForm(s);
  // NewJobForm starts at CurrentCategory 1 and that category's folder.
  EXPECT_EQ(form.Category, 1);
  EXPECT_EQ(form.Directory, "/srv/soft/");
  ASSERT_TRUE(AppendURLRow(form, s, "http://host/pub/Tool.ZIP", "a comment", ""));
  ASSERT_TRUE(AppendURLRow(form, s, "ftp://mirror/Tool.ZIP", "", ""));
  form.Category = 0;
  form.Directory = "/home/u/下载";
  form.AutoSkimblers = true;
  form.SkimblerCount = 7;
  form.MaxErrors = 99;
  form.AlwaysRetry = true;
  form.RetryDelay = 12;
  form.Priority = 4;
  form.Now = true;

  // nullptr as the old job means a new job, which receives a fresh TJobId other than None.
  const TJobFormResult r = BuildJobEdit(s, form, nullptr);
  ASSERT_EQ(r.Problem, "");
  const TJobEdit& e = r.Edit;
  EXPECT_NE(e.Job, TJobId::None);
  EXPECT_EQ(URLsOf(e.URLs),
            (std::vector<std::string>{"http://host/pub/Tool.ZIP", "ftp://mirror/Tool.ZIP"}));
  EXPECT_EQ(e.URLs[1].Proxy, s.Proxies[3]);
  // With no rename, the name is the last path part of the first URL with its case kept. FileName
  // joins the folder and the name with one '/'.
  EXPECT_EQ(e.Name, "Tool.ZIP");
  EXPECT_EQ(e.FileName, "/home/u/下载/Tool.ZIP");
  // The category is stored by its description, not by the form's index 0.
  EXPECT_EQ(e.Category, "一般");
  EXPECT_EQ(e.Comment, "a comment");
  EXPECT_TRUE(e.AutoSkimblers);
  EXPECT_EQ(e.SkimblerCount, 7);
  EXPECT_EQ(e.MaxErrors, 99);
  EXPECT_TRUE(e.AlwaysRetry);
  EXPECT_EQ(e.RetryDelay, 12);
  EXPECT_EQ(e.Priority, 4);
  EXPECT_EQ(e.State, TJobState::jsQueued);

  // A rename is taken as the name; a folder ending in '/' gets no second one.
  form.Rename = "mine.zip";
  form.Directory = "/srv/soft/";
  const TJobFormResult renamed = BuildJobEdit(s, form, nullptr);
  EXPECT_EQ(renamed.Edit.Name, "mine.zip");
  EXPECT_EQ(renamed.Edit.FileName, "/srv/soft/mine.zip");
  EXPECT_NE(renamed.Edit.Job, r.Edit.Job);  // each new job has its own number
}

TEST(AddJobRules, TheFirstStateComesFromNowAndPriority) {
  const TRegistryInfo s = Settings();
  struct Case {
    bool now;
    int priority;
    TJobState want;
  } cases[] = {
      {true, 3, TJobState::jsQueued},
      {true, 0, TJobState::jsStopped},  // priority 0 never starts at once
      {false, 5, TJobState::jsStopped},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.now) + " " + std::to_string(c.priority));
    TJobForm form = NewJobForm(s);
    ASSERT_TRUE(AppendURLRow(form, s, "http://host/a.zip", "", ""));
    form.Now = c.now;
    form.Priority = c.priority;
    EXPECT_EQ(BuildJobEdit(s, form, nullptr).Edit.State, c.want);
  }
}

TEST(AddJobRules, OKIsRefusedWithAReason) {
  const TRegistryInfo s = Settings();
  TJobForm ok = NewJobForm(s);
  ASSERT_TRUE(AppendURLRow(ok, s, "http://host/a.zip", "", ""));
  ASSERT_EQ(BuildJobEdit(s, ok, nullptr).Problem, "");

  // Each case spoils a copy of a valid form in one way. An empty problem field means any non-empty
  // reason is accepted.
  struct Case {
    const char* what;
    void (*change)(TJobForm&);
    std::string problem;  // empty: any non-empty text
  } cases[] = {
      {"no rows", [](TJobForm& f) { f.Rows.clear(); }, std::string(kNoURLMessage)},
      // Without a folder the target would be "/a.zip".
      {"empty folder", [](TJobForm& f) { f.Directory.clear(); }, std::string(kNoFolderMessage)},
      {"control character in a row",
       [](TJobForm& f) { f.Rows[0].URL = "http://host/a\x02.zip"; }, ""},
      {"control character in the referer",
       [](TJobForm& f) { f.Rows[0].Referer = "http://r/\r\nX: 1"; }, ""},
      {"rename into another folder", [](TJobForm& f) { f.Rename = "../etc/x"; }, ""},
      {"rename to a dot", [](TJobForm& f) { f.Rename = ".."; }, ""},
      {"control character in the folder", [](TJobForm& f) { f.Directory = "/tmp/\n"; }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TJobForm f = ok;
    c.change(f);
    const TJobFormResult r = BuildJobEdit(s, f, nullptr);
    if (c.problem.empty())
      EXPECT_NE(r.Problem, "");
    else
      EXPECT_EQ(r.Problem, c.problem);
    EXPECT_EQ(r.Edit.Job, TJobId::None);  // no job number spent on a refusal
  }
}

TEST(AddJobRules, AnEditedJobShowsItsValuesAndKeepsNumberAndState) {
  TRegistryInfo s = Settings();
  // With DownNow off, the form built for this job shows Now unchecked even though the job is
  // jsQueued.
  s.DownNow = false;
  // A second category with the same description "一般" is added, and JobFormOf picks the last match,
  // index 2.
  TCategoryInfo dup;
  dup.Description = "一般";
  dup.Directory = "/other";
  s.Categories.push_back(dup);

  TJobEdit job;
  job.Job = TJobId{4242};
  job.URLs = {DefaultURLInfo(s, "http://host/a.zip", ""), DefaultURLInfo(s, "ftp://m/a.zip", "")};
  job.URLs[0].Speed = 500;
  job.Name = "A.ZIP";  // same as the URL's name but for case: not shown as a rename
  job.FileName = "/data/jobs/A.ZIP";
  job.Category = "一般";
  job.Comment = "note";
  job.AutoSkimblers = true;
  job.SkimblerCount = 9;
  job.Priority = 0;
  job.AlwaysRetry = true;
  job.MaxErrors = 77;
  job.RetryDelay = 20;
  job.State = TJobState::jsQueued;

  const TJobForm form = JobFormOf(s, job);
  EXPECT_EQ(form.Category, 2);  // the last category of that name
  // The folder is the target's directory without its trailing '/', as FolderOfTarget gives it.
  EXPECT_EQ(form.Directory, "/data/jobs");
  EXPECT_EQ(form.Rename, "");
  EXPECT_EQ(form.Comment, "note");
  EXPECT_EQ(form.SkimblerCount, 9);
  EXPECT_EQ(form.Priority, 0);
  EXPECT_EQ(form.MaxErrors, 77);
  EXPECT_EQ(form.RetryDelay, 20);
  EXPECT_TRUE(form.AutoSkimblers);
  EXPECT_TRUE(form.AlwaysRetry);
  EXPECT_FALSE(form.Now);
  EXPECT_EQ(URLsOf(form.Rows), URLsOf(job.URLs));

  // Passing the old job keeps its number 4242 and its state. The name is taken from the URL again
  // ("a.zip"), because a case-only difference left Rename empty.
  const TJobFormResult r = BuildJobEdit(s, form, &job);
  ASSERT_EQ(r.Problem, "");
  EXPECT_EQ(r.Edit.Job, TJobId{4242});
  EXPECT_EQ(r.Edit.State, TJobState::jsQueued);
  EXPECT_EQ(r.Edit.FileName, "/data/jobs/a.zip");
  EXPECT_EQ(r.Edit.Category, "一般");
  // The Speed of 500 set on the job's first row comes back in the result, carried through the
  // form's rows.
  EXPECT_EQ(r.Edit.URLs[0].Speed, 500);
  EXPECT_EQ(r.Edit.Priority, 0);

  job.Name = "renamed.bin";
  job.Category = "none such";
  // A name that differs beyond case shows up as the rename, and an unknown category falls back to
  // CurrentCategory.
  EXPECT_EQ(JobFormOf(s, job).Rename, "renamed.bin");
  EXPECT_EQ(JobFormOf(s, job).Category, s.CurrentCategory);
}

TEST(AddJobRules, FolderOfATarget) {
  // FolderOfTarget cuts at the last '/'. A file at the root keeps "/" as its folder, and a bare
  // name with no '/' gives an empty folder.
  EXPECT_EQ(FolderOfTarget("/home/u/a.zip"), "/home/u");
  EXPECT_EQ(FolderOfTarget("/a.zip"), "/");
  EXPECT_EQ(FolderOfTarget("a.zip"), "");
}

TEST(AddJobRules, CategoryItemsShowNameAndFolder) {
  const TRegistryInfo s = Settings();
  // The item text is the description, then "-->", then the folder in brackets. CategoryDirectory
  // gives "" for an index past the two categories.
  EXPECT_EQ(CategoryItemText(s.Categories[0]), "一般-->[/home/u/下载]");
  EXPECT_EQ(CategoryDirectory(s, 1), "/srv/soft/");
  EXPECT_EQ(CategoryDirectory(s, 5), "");
}

}  // namespace
}  // namespace nsk
