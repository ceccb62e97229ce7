// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/urlintake.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/job.h"
#include "engine/jobedit.h"
#include "tests/support/tempdir.h"

namespace nsk {
namespace {

TRegistryInfo SettingsWithTwoProxies() {
  TRegistryInfo s;
  TProxyInfo direct, http, ftp;
  direct.Title = "Direct Connection";
  http.Title = "web";
  http.ProxyType = TProxyType::Http;
  ftp.Title = "gate";
  ftp.ProxyType = TProxyType::FtpOpen;
  s.Proxies = {direct, http, ftp};
  s.DefaultHttp = 1;
  s.DefaultFtp = 2;
  TCategoryInfo c;
  c.Description = "Default";
  c.Directory = "/dl";
  TCategoryInfo music;
  music.Description = "音乐";
  music.Directory = "/music/";
  s.Categories = {c, music};
  s.User = "me";
  s.Password = "secret";
  s.Referer = "http://ref/";
  s.UserAgent = "Agent/2";
  s.ConnectionTimeout = 11;
  s.DataTimeout = 22;
  s.AutoSet = true;
  s.SkimblerNumber = 7;
  s.MaxErrors = 99;
  s.AlwaysRetry = true;
  s.RetryDelay = 9;
  return s;
}

TEST(URLIntake, JobTakesTheDefaultsOfTheSettings) {
  TRegistryInfo s = SettingsWithTwoProxies();
  s.CurrentCategory = 1;
  s.DownNow = true;
  auto job = BuildURLJob(s, "HTTP://h/a/Big.ZIP", "note", "");
  ASSERT_TRUE(job);
  EXPECT_EQ(job->Name, "Big.ZIP");
  EXPECT_EQ(job->FileName, "/music/Big.ZIP");
  EXPECT_EQ(job->Category, "音乐");
  EXPECT_EQ(job->Comment, "note");
  EXPECT_TRUE(job->AutoSkimblers);
  EXPECT_EQ(job->SkimblerCount, 7);
  EXPECT_EQ(job->Priority, 3);
  EXPECT_EQ(job->State, TJobState::jsQueued);
  EXPECT_TRUE(job->AlwaysRetry);
  EXPECT_EQ(job->MaxErrors, 99);
  EXPECT_EQ(job->RetryDelay, 9);
  ASSERT_EQ(job->URLs.size(), 1u);
  const TURLInfo& u = job->URLs[0];
  EXPECT_EQ(u.URL, "HTTP://h/a/Big.ZIP");
  EXPECT_FALSE(u.Auth);
  EXPECT_EQ(u.Proxy.Title.Str(), "web");
  EXPECT_EQ(u.User, "me");
  EXPECT_EQ(u.Password, "secret");
  EXPECT_EQ(u.Referer, "http://ref/");
  EXPECT_EQ(u.UserAgent, "Agent/2");
  EXPECT_EQ(u.ConnectTimeout, 11);
  EXPECT_EQ(u.DataTimeout, 22);
  EXPECT_EQ(u.Speed, -1);
  EXPECT_EQ(u.ResumeState, TResumeState::rsUnknown);
  EXPECT_EQ(s.URLHistory, std::vector<std::string>{"HTTP://h/a/Big.ZIP"});
}

TEST(URLIntake, FtpURLsAuthenticateThroughTheFtpDefault) {
  TRegistryInfo s = SettingsWithTwoProxies();
  s.DownNow = false;
  auto job = BuildURLJob(s, "ftp://h/pub/x.tgz", "", "http://given/");
  ASSERT_TRUE(job);
  EXPECT_EQ(job->FileName, "/dl/x.tgz");
  EXPECT_EQ(job->State, TJobState::jsStopped);
  EXPECT_TRUE(job->URLs[0].Auth);
  EXPECT_EQ(job->URLs[0].Proxy.Title.Str(), "gate");
  EXPECT_EQ(job->URLs[0].Referer, "http://given/");
}

TEST(URLIntake, RefusedURLsMakeNoJobAndLeaveTheHistory) {
  TRegistryInfo s = SettingsWithTwoProxies();
  for (const char* url : {"http://h/", "https://h/", "mailto:x", "http:///a.zip", "https:///a.zip",
                          "http://h/a.zip\r\nX-Evil: 1", "http://h/a\x01.zip"})
    EXPECT_FALSE(BuildURLJob(s, url, "", "")) << VisibleText(url);
  s.SecureHttp = false;
  EXPECT_FALSE(BuildURLJob(s, "https://h/a.zip", "", ""));
  EXPECT_TRUE(s.URLHistory.empty());
  // A referer that would add a header of its own counts as none given.
  const auto job = BuildURLJob(s, "http://h/a.zip", "", "http://r/\r\nX-Evil: 1");
  ASSERT_TRUE(job);
  EXPECT_EQ(job->URLs[0].Referer, s.Referer);
}

TEST(URLIntake, AnHttpsURLIsTakenLikeAnHttpOneWhileSecureHttpIsOn) {
  TRegistryInfo s = SettingsWithTwoProxies();
  ASSERT_TRUE(s.SecureHttp);  // the default
  auto job = BuildURLJob(s, "HTTPS://h:8443/a/Big.iso", "", "");
  ASSERT_TRUE(job);
  EXPECT_EQ(job->Name, "Big.iso");
  EXPECT_EQ(job->FileName, "/dl/Big.iso");
  const TURLInfo& u = job->URLs[0];
  // The HTTP default proxy (reached by CONNECT), no FTP login.
  EXPECT_EQ(u.Proxy.Title.Str(), "web");
  EXPECT_FALSE(u.Auth);
  EXPECT_EQ(s.URLHistory, std::vector<std::string>{"HTTPS://h:8443/a/Big.iso"});
}

TEST(URLIntake, HistoryKeepsTheTenNewest) {
  TRegistryInfo s = SettingsWithTwoProxies();
  for (int i = 0; i < 12; ++i) RememberURL(s, "http://h/" + std::to_string(i));
  ASSERT_EQ(s.URLHistory.size(), 10u);
  EXPECT_EQ(s.URLHistory.front(), "http://h/2");
  EXPECT_EQ(s.URLHistory.back(), "http://h/11");
}

TEST(URLIntake, MissingListEntriesFallBackSafely) {
  test::THomeDir home;
  TRegistryInfo s;  // not loaded: no proxies, no categories
  s.DefaultHttp = 5;
  s.SkimblerNumber = 0;
  auto job = BuildURLJob(s, "http://h/f.bin", "", "");
  ASSERT_TRUE(job);
  EXPECT_EQ(job->URLs[0].Proxy.ProxyType, TProxyType::Direct);
  EXPECT_EQ(job->SkimblerCount, 1);
  EXPECT_EQ(job->FileName.substr(job->FileName.size() - 6), "/f.bin");
  EXPECT_NE(job->FileName[0], '\0');
  EXPECT_NE(job->FileName, "/f.bin");
}

TEST(URLIntake, OneCheckRefusesControlCharactersAndDotNames) {
  struct Case {
    std::string text;
    TInputProblem url, text_;
  };
  using enum TInputProblem;
  const Case cases[] = {
      {"http://h/a.zip", None, None},
      {"http://h/下载.zip", None, None},
      {"http://h/a.zip\r\nX-Injected: 1", ControlCharacter, ControlCharacter},
      {"http://h/a\n.zip", ControlCharacter, ControlCharacter},
      {std::string("http://h/a\0b.zip", 16), ControlCharacter, ControlCharacter},
      {"http://h/a\x7f.zip", ControlCharacter, ControlCharacter},
      {"http://h/a\tb.zip", ControlCharacter, ControlCharacter},
      {"http://h/dir/.", DotName, None},
      {"ftp://h/dir/..", DotName, None},
      {"http://h/dir/...", None, None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(URLInputProblem(c.text), c.url) << VisibleText(c.text);
    EXPECT_EQ(TextInputProblem(c.text), c.text_) << VisibleText(c.text);
  }
  EXPECT_EQ(VisibleText("a\r\nb\x7f"), "a\\x0D\\x0Ab\\x7F");
}

TEST(URLIntake, AJobsValuesAreRefusedWhenAnyTextIsUnsafe) {
  TRegistryInfo s = SettingsWithTwoProxies();
  const auto good = BuildURLJob(s, "http://h/a.zip", "", "");
  ASSERT_TRUE(good);
  EXPECT_EQ(JobEditProblem(*good), "");
  const std::function<void(TJobEdit&)> spoil[] = {
      [](TJobEdit& e) { e.URLs[0].URL += "\r\nHost: elsewhere"; },
      [](TJobEdit& e) { e.URLs[0].Referer = "http://r/\r\nCookie: x"; },
      [](TJobEdit& e) { e.URLs[0].UserAgent = "A\nB"; },
      [](TJobEdit& e) { e.URLs[0].Password = "p\r\nSTOR x"; },
      [](TJobEdit& e) { e.Name = ".."; e.FileName = "/dl/.."; },
      [](TJobEdit& e) {
        TURLInfo mirror = e.URLs[0];
        mirror.URL = "ftp://m/a.zip\rDELE a";
        e.URLs.push_back(mirror);
      },
  };
  for (std::size_t i = 0; i < std::size(spoil); ++i) {
    TJobEdit e = *good;
    spoil[i](e);
    const std::string problem = JobEditProblem(e);
    EXPECT_NE(problem, "") << i;
    EXPECT_EQ(problem.find('\r'), std::string::npos) << "the line shows no raw control byte";
    EXPECT_EQ(problem.find('\n'), std::string::npos);
  }
}

TEST(URLIntake, ALoginInTheURLBecomesTheURLsLogin) {
  struct Case {
    std::string url;
    std::string wantUrl;
    bool auth;
    std::string user, password;
  };
  // The settings' login is me / secret.
  const Case cases[] = {
      {"ftp://alice:s3cret@127.0.0.1:2121/file", "ftp://127.0.0.1:2121/file", true, "alice",
       "s3cret"},
      {"ftp://a%40b.org:p%3Aw%40rd@h/f.bin", "ftp://h/f.bin", true, "a@b.org", "p:w@rd"},
      // A user without a password keeps the FTP login's password ...
      {"ftp://bob@h/f.bin", "ftp://h/f.bin", true, "bob", "secret"},
      // ... while over http no password is a password of its own.
      {"http://bob@h/f.bin", "http://h/f.bin", true, "bob", ""},
      {"http://bob:pw@h:8080/f.bin", "http://h:8080/f.bin", true, "bob", "pw"},
      {"http://h/f.bin", "http://h/f.bin", false, "me", "secret"},
      {"http://h/a@b.bin", "http://h/a@b.bin", false, "me", "secret"},
  };
  for (const auto& c : cases) {
    TRegistryInfo s = SettingsWithTwoProxies();
    const auto job = BuildURLJob(s, c.url, "", "");
    ASSERT_TRUE(job) << c.url;
    const TURLInfo& u = job->URLs[0];
    EXPECT_EQ(u.URL, c.wantUrl) << c.url;
    EXPECT_EQ(u.Auth, c.auth) << c.url;
    EXPECT_EQ(u.User, c.user) << c.url;
    EXPECT_EQ(u.Password, c.password) << c.url;
    // The history is saved with the settings: it keeps no password.
    EXPECT_EQ(s.URLHistory.back(), c.wantUrl) << c.url;
    // A dialog's or a file's URL with a login gets the same fields when it becomes a job.
    TJobEdit typed = *job;
    typed.URLs[0].URL = c.url;
    typed.URLs[0].Auth = false;
    typed.URLs[0].User = "me";
    typed.URLs[0].Password = "secret";
    const auto made = JobFromEdit(typed);
    EXPECT_EQ(made->URLs[0].URL, c.wantUrl) << c.url;
    EXPECT_EQ(made->URLs[0].User, c.user) << c.url;
    EXPECT_EQ(made->URLs[0].Password, c.password) << c.url;
  }
}

TEST(URLIntake, AnEscapedControlCharacterInTheURLsLoginIsRefused) {
  TRegistryInfo s = SettingsWithTwoProxies();
  auto job = BuildURLJob(s, "ftp://h/a.zip", "", "");
  ASSERT_TRUE(job);
  for (const char* url : {"ftp://u:p%0D%0ASTOR%20x@h/a.zip", "ftp://u%0A:p@h/a.zip"}) {
    job->URLs[0].URL = url;
    const std::string problem = JobEditProblem(*job);
    EXPECT_NE(problem.find("的用户名或密码无效"), std::string::npos) << url << ": " << problem;
    EXPECT_EQ(problem.find("STOR"), std::string::npos) << "the password is not shown";
  }
}

}  // namespace
}  // namespace nsk
