// SPDX-License-Identifier: GPL-2.0-or-later
// `netskimbler-cli list`: loads a job list the way the program does at start-up and shows
// every job with its missing ranges.
#include <cmath>
#include <cstdio>
#include <string>

#include "cli/commands.h"
#include "cli/json.h"
#include "cli/progress.h"
#include "engine/listsummary.h"
#include "platform/datetime.h"
#include "platform/fileops.h"
#include "settings/registryinfo.h"

namespace nsk::cli {
namespace {

// The return after the switch covers a value outside the three enumerators.
const char* ResumeName(TResumeState s) {
  switch (s) {
    case TResumeState::rsUnknown: return "unknown";
    case TResumeState::rsResumable: return "resumable";
    case TResumeState::rsNoResume: return "no-resume";
  }
  return "unknown";
}

// Sums the half-open ranges: [0, 100) and [200, 250) give 100 + 50 = 150 bytes, and no ranges give
// 0.
std::int64_t MissingBytes(const TJobSummary& job) {
  std::int64_t n = 0;
  for (const auto& b : job.Missing) n += b.End - b.Start;
  return n;
}

// A finished job stops after its URLs. A job without a usable information file is reported as
// missing everything. Any other job lists its ranges.
void PrintText(const std::string& path, const TListContents& list) {
  const auto count = list.Jobs.size();
  // Plural by count: 1 gives "1 job", while 0 or 3 give "0 jobs" or "3 jobs".
  std::printf("%s: %zu job%s\n", path.c_str(), count, count == 1 ? "" : "s");
  int n = 0;
  for (const auto& job : list.Jobs) {
    const TJobProgress& p = job.Progress;
    std::printf("\n%d. [%s] %s\n", ++n, StateWord(p.State), p.Name.c_str());
    std::printf("   target:      %s\n", p.FileName.c_str());
    // A size of 0 or less shows "unknown" instead of bytes and percent.
    if (p.FileSize > 0)
      std::printf("   size:        %lld bytes, %lld done (%d%%)\n",
                  static_cast<long long>(p.FileSize), static_cast<long long>(p.DoneBytes),
                  p.Percent);
    else
      std::printf("   size:        unknown\n");
    std::printf("   priority:    %d   connections: %d%s   resume: %s\n", p.Priority,
                job.SkimblerCount, job.AutoSkimblers ? " (from size)" : "",
                ResumeName(job.ResumeState));
    if (!job.Comment.empty()) std::printf("   comment:     %s\n", job.Comment.c_str());
    for (std::size_t i = 0; i < job.URLs.size(); ++i)
      std::printf("   URL[%zu]:      %s\n", i, job.URLs[i].c_str());
    if (p.State == TJobState::jsFinished) continue;
    // Without the information file the missing ranges are not printed, because the job starts
    // over.
    if (!job.ResumesFromInfoFile) {
      std::printf("   missing:     everything (no usable information file; starts over)\n");
      continue;
    }
    std::printf("   missing:     %zu range%s, %lld bytes\n", job.Missing.size(),
                job.Missing.size() == 1 ? "" : "s",
                static_cast<long long>(MissingBytes(job)));
    for (const auto& b : job.Missing)
      std::printf("                [%lld, %lld)  %lld bytes\n", static_cast<long long>(b.Start),
                  static_cast<long long>(b.End), static_cast<long long>(b.End - b.Start));
  }
}

// The caller decides complete. The whole object is built in memory and written to standard output
// in one call.
void PrintJson(const std::string& path, const TListContents& list, bool complete) {
  TJsonWriter w;
  w.BeginObject().Key("file").String(path).Key("complete").Bool(complete).Key("jobs").BeginArray();
  for (const auto& job : list.Jobs) {
    const TJobProgress& p = job.Progress;
    w.BeginObject();
    w.Key("state").String(StateWord(p.State));
    w.Key("name").String(p.Name);
    w.Key("target").String(p.FileName);
    w.Key("category").String(job.Category);
    w.Key("comment").String(job.Comment);
    w.Key("size").Number(p.FileSize);
    w.Key("doneBytes").Number(p.DoneBytes);
    w.Key("percent").Number(p.Percent);
    w.Key("priority").Number(p.Priority);
    w.Key("connections").Number(job.SkimblerCount);
    w.Key("autoConnections").Bool(job.AutoSkimblers);
    w.Key("resume").String(ResumeName(job.ResumeState));
    w.Key("startCount").Number(job.StartCount);
    // How long the last run took, from its begin to its end (0 while it runs or never ran).
    w.Key("runMs").Number(std::llround(p.RunSeconds * 1000.0));
    w.Key("fileDate");
    // A negative FileDate is written as JSON null rather than a formatted date.
    job.FileDate < 0 ? w.Null() : w.String(FormatDateTime(job.FileDate));
    w.Key("urls").BeginArray();
    for (const auto& u : job.URLs) w.String(u);
    w.EndArray();
    w.Key("resumesFromInfoFile").Bool(job.ResumesFromInfoFile);
    w.Key("missing").BeginArray();
    for (const auto& b : job.Missing)
      w.BeginObject().Key("start").Number(b.Start).Key("end").Number(b.End).EndObject();
    w.EndArray();
    w.Key("missingBytes").Number(MissingBytes(job));
    w.EndObject();
  }
  w.EndArray().EndObject();
  std::fputs(w.Text().c_str(), stdout);
}

void Usage(std::FILE* out = stderr) {
  std::fputs("usage: netskimbler-cli list [--json] [FILE.mjl]\n"
             "  --json      the jobs as one JSON object\n"
             "  FILE.mjl    the job list to show (default: the current list)\n"
             "  -h, --help  this text\n",
             out);
}

}  // namespace

// Exit status: 0 for a listing or help, 1 for a file problem or a cut-off list, 2 for bad
// arguments.
int RunList(const TArgs& args) {
  bool json = false;
  std::string path;
  for (const auto& a : args) {
    // Options may stand before or after the file. Help returns at once, so arguments after it are
    // not checked.
    if (a == "--json") {
      json = true;
    } else if (a == "-h" || a == "--help") {
      Usage(stdout);
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "netskimbler-cli list: unknown option \"%s\"\n", a.c_str());
      Usage();
      return 2;
    } else if (path.empty()) {
      path = a;
    } else {
      std::fputs("netskimbler-cli list: only one job list file may be given\n", stderr);
      Usage();
      return 2;
    }
  }
  // This is recorded before the default is filled in, because a missing explicit file is an error
  // but a missing default list is not.
  const bool explicitPath = !path.empty();
  if (!explicitPath) {
    TRegistryInfo settings;
    settings.LoadOptions();
    path = settings.CurListFile;
  }

  // A default list that does not exist yet is shown as an empty, complete list with exit 0.
  if (!PathExists(path)) {
    if (explicitPath) {
      std::fprintf(stderr, "netskimbler-cli list: \"%s\" does not exist\n", path.c_str());
      return 1;
    }
    // The current list of a first start: nothing has been saved yet.
    std::fprintf(stderr, "netskimbler-cli list: the current job list \"%s\" has no jobs yet\n",
                 path.c_str());
    const TListContents empty;
    json ? PrintJson(path, empty, true) : PrintText(path, empty);
    return 0;
  }
  if (IsDirectory(path)) {
    std::fprintf(stderr, "netskimbler-cli list: \"%s\" is a folder, not a job list\n",
                 path.c_str());
    return 1;
  }
  // The file is checked for readability before parsing, so an unreadable file gets its own
  // message.
  if (!ReadWholeFile(path)) {
    std::fprintf(stderr, "netskimbler-cli list: cannot read \"%s\"\n", path.c_str());
    return 1;
  }
  const TListContents list = ReadListFile(path);
  const TListLoadResult& loaded = list.Load;
  // An incomplete list exits 1 without printing any job.
  if (!loaded.Complete) {
    std::fprintf(stderr,
                 "netskimbler-cli list: \"%s\" is not a complete job list (damaged, of another "
                 "format, or its writing was interrupted); the program starts with an empty "
                 "list from it\n",
                 path.c_str());
    return 1;
  }
  // Refused jobs are only reported, and the listing goes on without them.
  if (loaded.JobsRefused > 0)
    std::fprintf(stderr,
                 "netskimbler-cli list: \"%s\": %d job%s left out: a URL, referer, user agent, "
                 "login or file name holds a control character\n",
                 path.c_str(), loaded.JobsRefused, loaded.JobsRefused == 1 ? "" : "s");
  // With JobsInFile 10, JobsLoaded 6 and JobsRefused 1, 7 < 10 marks it cut off. The jobs read are
  // still printed, the JSON says complete false, and the exit is 1.
  const bool cutOff = loaded.JobsLoaded + loaded.JobsRefused < loaded.JobsInFile;
  json ? PrintJson(path, list, !cutOff) : PrintText(path, list);
  if (cutOff) {
    std::fprintf(stderr,
                 "netskimbler-cli list: \"%s\" is damaged: it breaks off after %d of its %d "
                 "jobs\n",
                 path.c_str(), loaded.JobsLoaded + loaded.JobsRefused, loaded.JobsInFile);
    return 1;
  }
  return 0;
}

}  // namespace nsk::cli
