// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/ids.h"
#include "engine/jobedit.h"

namespace nsk {

class TJob;

// The scheduler's commands as values. Each keeps the code it has in the thread message; a
// command that acts on jobs or connections carries the ones it acts on (the selection at the
// moment of the click), so a later change of the selection cannot redirect it. The
// selection itself (mcSelectionChanged) only decides which job the engine streams to the
// info list, the log list and the block map, and the action flags. A command that cannot act
// says so with a TCommandRefusedMessage or its numbered answer.
enum class TMonitorCode : std::uint16_t {
  mcSetFilter = 0,
  mcAddJob = 1,
  mcStartNext = 2,
  mcAddJobs = 4,
  mcSelectionChanged = 5,
  mcStartSelected = 6,
  mcStopSelected = 7,
  mcDeleteSelected = 8,
  mcStartAll = 9,
  mcStopAll = 10,
  mcRestartJob = 11,
  mcSetPriority = 12,
  mcCopyURL = 13,
  mcDeleteJob = 15,
  mcDeleteJobs = 16,
  mcEditJob = 17,
  mcJobEdited = 18,
  mcExplore = 19,
  mcLaunch = 20,
  mcRunSkimbler = 21,
  mcStopSkimbler = 22,
  mcAddSkimbler = 23,
  mcDeleteSkimbler = 24,
  mcNewList = 25,
  mcOpenList = 26,
  mcSaveListAs = 27,
  mcClearHistory = 28,
  mcSaveList = 29,
  // The answer to a file-exists question, routed to the job thread that asked.
  mcAnswerFileExists = 30,
  // A job information file the user picked, taken as a new job.
  mcImportJob = 31,
};

// Answers to the file-exists question.
enum class TRenameAnswer : std::uint8_t { Rename = 1, Overwrite = 2, Cancel = 3 };

// A job handed to the scheduler: the values of a new job (a front end), or a record the
// engine built itself (an imported information file). It belongs to the scheduler from the
// moment it is sent.
using TNewJob = std::variant<TJobEdit, std::shared_ptr<TJob>>;

#define NSK_MONITOR_CODE(name) \
  static constexpr TMonitorCode kCode = TMonitorCode::name

// View filter 0..5: 0 all jobs, else only jobs whose state + 1 equals it.
struct mcSetFilter { NSK_MONITOR_CODE(mcSetFilter); std::uint8_t Filter = 0; };
// The job is refused (3026) when another job has its first URL.
struct mcAddJob { NSK_MONITOR_CODE(mcAddJob); TNewJob Job; };
// Runs the queue; with ReportAllDone the window hears when nothing runs or waits any more.
struct mcStartNext { NSK_MONITOR_CODE(mcStartNext); bool ReportAllDone = false; };
struct mcAddJobs { NSK_MONITOR_CODE(mcAddJobs); std::vector<TNewJob> Jobs; };
// The tree selection: job nodes and connection nodes in selection order.
struct mcSelectionChanged {
  NSK_MONITOR_CODE(mcSelectionChanged);
  std::vector<TJobId> Jobs;
  std::vector<TSkimblerId> Skimblers;
};
struct mcStartSelected { NSK_MONITOR_CODE(mcStartSelected); std::vector<TJobId> Jobs; };
struct mcStopSelected { NSK_MONITOR_CODE(mcStopSelected); std::vector<TJobId> Jobs; };
// Finished jobs go at once; stopped and failed ones are offered for confirmation (3027).
struct mcDeleteSelected { NSK_MONITOR_CODE(mcDeleteSelected); std::vector<TJobId> Jobs; };
struct mcStartAll { NSK_MONITOR_CODE(mcStartAll); };
// ThenExit: close the program once nothing runs or waits.
struct mcStopAll { NSK_MONITOR_CODE(mcStopAll); bool ThenExit = false; };
struct mcRestartJob { NSK_MONITOR_CODE(mcRestartJob); TJobId Job = TJobId::None; };
struct mcSetPriority {
  NSK_MONITOR_CODE(mcSetPriority);
  TJobId Job = TJobId::None;
  std::uint8_t Priority = 3;  // 0..5
};
struct mcCopyURL { NSK_MONITOR_CODE(mcCopyURL); TJobId Job = TJobId::None; std::int32_t Index = 0; };
struct mcDeleteJob { NSK_MONITOR_CODE(mcDeleteJob); TJobId Job = TJobId::None; bool KeepFiles = false; };
// The confirm-delete dialog's answer: the jobs it offered, in the order offered.
struct mcDeleteJobs { NSK_MONITOR_CODE(mcDeleteJobs); std::vector<TJobId> Jobs; bool KeepFiles = false; };
struct mcEditJob { NSK_MONITOR_CODE(mcEditJob); TJobId Job = TJobId::None; };
// The edited values; Edit.Job names the job.
struct mcJobEdited { NSK_MONITOR_CODE(mcJobEdited); TJobEdit Edit; };
struct mcExplore { NSK_MONITOR_CODE(mcExplore); TJobId Job = TJobId::None; };
struct mcLaunch { NSK_MONITOR_CODE(mcLaunch); TJobId Job = TJobId::None; };
struct mcRunSkimbler {
  NSK_MONITOR_CODE(mcRunSkimbler);
  TJobId Job = TJobId::None;
  TSkimblerId Skimbler = TSkimblerId::None;
};
struct mcStopSkimbler {
  NSK_MONITOR_CODE(mcStopSkimbler);
  TJobId Job = TJobId::None;
  TSkimblerId Skimbler = TSkimblerId::None;
};
struct mcAddSkimbler { NSK_MONITOR_CODE(mcAddSkimbler); TJobId Job = TJobId::None; };
struct mcDeleteSkimbler {
  NSK_MONITOR_CODE(mcDeleteSkimbler);
  TJobId Job = TJobId::None;
  TSkimblerId Skimbler = TSkimblerId::None;
};
// The list-file commands carry the file the user chose; the answer is 3032.
struct mcNewList { NSK_MONITOR_CODE(mcNewList); std::string Path; };
struct mcOpenList { NSK_MONITOR_CODE(mcOpenList); std::string Path; };
struct mcSaveListAs { NSK_MONITOR_CODE(mcSaveListAs); std::string Path; };
struct mcClearHistory { NSK_MONITOR_CODE(mcClearHistory); };
struct mcSaveList { NSK_MONITOR_CODE(mcSaveList); };
struct mcAnswerFileExists {
  NSK_MONITOR_CODE(mcAnswerFileExists);
  TQuestionId Question = TQuestionId::None;
  TJobId Job = TJobId::None;
  TRenameAnswer Answer = TRenameAnswer::Cancel;
};

// The job of an information file ("….ji"); a file that is no job gives 3028 (import failed).
struct mcImportJob { NSK_MONITOR_CODE(mcImportJob); std::string Path; };

#undef NSK_MONITOR_CODE

using TMonitorCommand =
    std::variant<mcSetFilter, mcAddJob, mcStartNext, mcAddJobs, mcSelectionChanged,
                 mcStartSelected, mcStopSelected, mcDeleteSelected, mcStartAll, mcStopAll,
                 mcRestartJob, mcSetPriority, mcCopyURL, mcDeleteJob, mcDeleteJobs, mcEditJob,
                 mcJobEdited, mcExplore, mcLaunch, mcRunSkimbler, mcStopSkimbler,
                 mcAddSkimbler, mcDeleteSkimbler, mcNewList, mcOpenList, mcSaveListAs,
                 mcClearHistory, mcSaveList, mcAnswerFileExists, mcImportJob>;

// The command's code.
TMonitorCode CodeOf(const TMonitorCommand& command);

}  // namespace nsk
