// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/urllistjobs.h"

#include <algorithm>

#include "engine/ids.h"
#include "engine/urlintake.h"
#include "platform/paths.h"
#include "platform/textutil.h"
#include "platform/utf8.h"

namespace nsk {

std::string RowSuffix(std::string_view url) {
  // Rows hold only URLs that were taken, so an https:// one is named too.
  const std::string name = FileNameFromURL(url, true);
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::vector<TURLListRow> URLListRows(const TURLTriples& items, bool secureHttp) {
  std::vector<TURLListRow> rows;
  for (const TURLTriple& item : items)
    if (TripleURLAccepted(item.URL, secureHttp))
      rows.push_back({item.URL, RowSuffix(item.URL), item.Comment, item.Referer, false});
  return rows;
}

TURLTriples URLListItems(const std::vector<TURLListRow>& rows) {
  TURLTriples items;
  for (const TURLListRow& row : rows) items.push_back({row.URL, row.Comment, row.Referer});
  return items;
}

void SelectBySuffix(std::vector<TURLListRow>& rows, std::string_view suffixes, bool tick) {
  std::vector<std::string> words = SplitWords(suffixes);
  for (std::string& w : words) w = UpperAscii(w);
  for (TURLListRow& row : rows) {
    const std::string suffix = UpperAscii(row.Suffix);
    if (words.empty() || std::find(words.begin(), words.end(), suffix) != words.end())
      row.Ticked = tick;
  }
}

TURLListJobForm NewURLListJobForm(const TRegistryInfo& settings) {
  TURLListJobForm form;
  form.Category = settings.CurrentCategory;
  // A current category beyond the list (a hand-edited registry) falls back to the first.
  if (form.Category < 0 || static_cast<std::size_t>(form.Category) >= settings.Categories.size())
    form.Category = settings.Categories.empty() ? -1 : 0;
  if (form.Category >= 0)
    form.Directory = settings.Categories[static_cast<std::size_t>(form.Category)].Directory.Str();
  form.AutoSkimblers = settings.AutoSet;
  form.SkimblerCount = std::clamp<std::int32_t>(settings.SkimblerNumber, 1, 20);
  form.MaxErrors = std::clamp<std::int32_t>(settings.MaxErrors, 1, 10000);
  form.AlwaysRetry = settings.AlwaysRetry;
  form.RetryDelay = std::clamp<std::int32_t>(settings.RetryDelay, 0, 30);
  form.Now = settings.DownNow;
  form.Priority = 3;
  return form;
}

std::vector<TJobEdit> BuildURLListJobs(const TRegistryInfo& settings,
                                       const std::vector<TURLListRow>& rows,
                                       const TURLListJobForm& form) {
  std::string category;
  if (form.Category >= 0 && static_cast<std::size_t>(form.Category) < settings.Categories.size())
    category = settings.Categories[static_cast<std::size_t>(form.Category)].Description.Str();
  // An empty folder would put the files into the root folder.
  const std::string folder = WithSlash(form.Directory.empty() ? UserDownloadFolder()
                                                              : form.Directory);
  const auto priority = static_cast<std::uint8_t>(std::clamp<std::int32_t>(form.Priority, 0, 5));

  std::vector<TJobEdit> jobs;
  for (const TURLListRow& row : rows) {
    if (!row.Ticked || !TripleURLAccepted(row.URL, settings.SecureHttp)) continue;
    TJobEdit job;
    job.Job = NewJobId();
    TURLInfo info = DefaultURLInfo(settings, row.URL, row.Referer);
    info.Referer = row.Referer;
    job.URLs.push_back(std::move(info));
    job.Name = FileNameFromURL(row.URL, settings.SecureHttp);
    job.FileName = folder + job.Name;
    job.Category = category;
    job.Comment = row.Comment;
    job.AutoSkimblers = form.AutoSkimblers;
    job.SkimblerCount = std::clamp<std::int32_t>(form.SkimblerCount, 1, 20);
    job.Priority = priority;
    job.AlwaysRetry = form.AlwaysRetry;
    job.MaxErrors = std::clamp<std::int32_t>(form.MaxErrors, 1, 10000);
    job.RetryDelay = static_cast<std::uint8_t>(std::clamp<std::int32_t>(form.RetryDelay, 0, 30));
    job.State = form.Now && priority != 0 ? TJobState::jsQueued : TJobState::jsStopped;
    jobs.push_back(std::move(job));
  }
  return jobs;
}

}  // namespace nsk
