// SPDX-License-Identifier: GPL-2.0-or-later
// `netskimbler-cli run`: starts every job of a job list with the engine and runs until none
// runs or waits any more.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/frontend.h"
#include "cli/listlock.h"
#include "engine/commands.h"
#include "platform/fileops.h"
#include "settings/registryinfo.h"

namespace nsk::cli {
namespace {

const char kUsage[] =
    "usage: netskimbler-cli run [--on-exists rename|overwrite|cancel] [FILE.mjl]\n";

const char kHelp[] =
    "\n"
    "Starts every stopped or failed job of the job list FILE.mjl (default: the current job\n"
    "list of the settings) and runs until none runs or waits any more, at most as many at\n"
    "once as the settings allow, highest priority first. Unfinished jobs resume where they\n"
    "stopped. Jobs of priority 0 are not started. The engine saves the list to the file it\n"
    "was loaded from; the current job list of the settings stays what it was.\n"
    "\n"
    "  --on-exists A   when a job's target or partial file exists and the job has nothing\n"
    "                  stored yet: rename (the default), overwrite, or cancel\n"
    "\n"
    "A progress line per running job once a second. Ctrl-C stops every job and exits once\n"
    "they have ended; a second Ctrl-C quits at once. Exit status: 0 when every job started\n"
    "finished, 1 when one did not, 2 for bad arguments, 128 + the signal number when stopped\n"
    "by a signal.\n";

// Returns 2 so that argument errors can be returned directly, with the usage line and a pointer to
// --help.
int Refuse(const std::string& problem) {
  std::fprintf(stderr, "netskimbler-cli run: %s\n%s(netskimbler-cli run --help tells more)\n",
               problem.c_str(), kUsage);
  return 2;
}

// What the start of all jobs starts: stopped and failed jobs of a priority above 0.
bool StartsWithAll(const TJobProgress& job) {
  // A stopped job of priority 0 is not started. Neither are queued, running or finished jobs.
  return (job.State == TJobState::jsStopped || job.State == TJobState::jsError) &&
         job.Priority > 0;
}

}  // namespace

int RunRun(const TArgs& args) {
  std::optional<std::string> file;
  TRenameAnswer onExists = TRenameAnswer::Rename;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      std::fputs(kHelp, stdout);
      return 0;
    }
    // Takes both "--on-exists X" and "--on-exists=X". "--on-exists" is 11 characters, so a longer
    // argument has its value after the "=" at index 11: "--on-exists=cancel" gives "cancel".
    if (a == "--on-exists" || a.rfind("--on-exists=", 0) == 0) {
      std::string value;
      if (a.size() > 11) {
        value = a.substr(12);
      } else if (i + 1 < args.size()) {
        // The next argument is consumed as the value and skipped by the loop.
        value = args[++i];
      } else {
        return Refuse("option --on-exists needs a value");
      }
      if (value == "rename") onExists = TRenameAnswer::Rename;
      else if (value == "overwrite") onExists = TRenameAnswer::Overwrite;
      else if (value == "cancel") onExists = TRenameAnswer::Cancel;
      else return Refuse("--on-exists takes rename, overwrite or cancel, not \"" + value + "\"");
      continue;
    }
    if (!a.empty() && a[0] == '-') return Refuse("unknown option \"" + a + "\"");
    if (file) return Refuse("only one job list file may be given");
    file = a;
  }

  TRegistryInfo settings;
  settings.LoadOptions();
  // A given file is made absolute, while the settings' current list is used as it stands. Only a
  // given file must be a regular file.
  const std::string listFile = file ? AbsolutePath(*file) : settings.CurListFile;
  if (file && !IsRegularFile(listFile)) {
    std::fprintf(stderr, "netskimbler-cli run: \"%s\" is no job list file\n", file->c_str());
    return 1;
  }

  // The lock is held until the function returns, covering the whole run.
  TListLock lock(listFile);
  if (!lock.Held()) {
    std::fprintf(stderr, "netskimbler-cli run: %s\n", lock.Problem().c_str());
    return 1;
  }
  // The engine keeps the given file saved; the settings' current list is left as it was.
  TFrontEnd front(EngineSettings(settings), onExists);
  const auto opened = front.OpenJobList(listFile, "run");
  // An empty result ends the command with exit 1.
  if (!opened) return 1;

  std::vector<TJobProgress> started;
  int finishedBefore = 0, priorityZero = 0;
  // Each job lands in at most one count. A finished job of priority 0 counts as finished, and a
  // queued job of priority 5 counts nowhere.
  for (const auto& job : opened->Jobs) {
    if (StartsWithAll(job)) started.push_back(job);
    else if (job.State == TJobState::jsFinished) ++finishedBefore;
    else if (job.Priority == 0) ++priorityZero;
  }
  const auto count = static_cast<std::int32_t>(opened->Jobs.size());
  std::string summary = listFile + ": " + std::to_string(count) +
                        (count == 1 ? " job, " : " jobs, ") + std::to_string(started.size()) +
                        " to start";
  if (finishedBefore > 0) summary += ", " + std::to_string(finishedBefore) + " finished before";
  if (priorityZero > 0)
    summary += ", " + std::to_string(priorityZero) + " of priority 0 (not started)";
  front.Console().Say(summary);
  // Nothing to start: exit 0 after the summary, without starting the front end.
  if (started.empty()) return 0;

  front.Start();
  // A stop signal that came in before this point means StartAll is never sent.
  if (!front.StopSignal()) front.Send(mcStartAll{});
  front.Run();
  front.Stop();
  // Settings are saved only after the front end has stopped.
  settings.SaveOptions();

  int finished = 0;
  for (const auto& job : started) {
    // A job that never left the list's first state (a stop came before it was queued)
    // stands as it was loaded.
    const TJobProgress end = front.EndOf(job.Job).value_or(job);
    if (end.State == TJobState::jsFinished) ++finished;
    front.Console().Say(EndStateLine(end));
  }
  front.Console().Say(std::to_string(finished) + " of " + std::to_string(started.size()) +
                      " jobs finished");
  // 0 when every started job finished. Otherwise 128 plus the signal number if a signal stopped
  // the run, so SIGINT (2) gives 130, and 1 if none did.
  if (finished == static_cast<int>(started.size())) return 0;
  return front.StopSignal() ? 128 + front.StopSignal() : 1;
}

}  // namespace nsk::cli
