// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>

#include "engine/commands.h"
#include "engine/ids.h"
#include "platform/threadqueue.h"

namespace nsk {

// Thread messages between the engine's own threads.
inline constexpr std::uint32_t TM_MONITOR_COMMAND = 3024;  // to the scheduler
inline constexpr std::uint32_t TM_JOB_COMMAND = 3025;      // to a job thread
inline constexpr std::uint32_t TM_JOB_ENDED = 3029;        // a job thread to the scheduler

// Job thread commands: lParam of TM_JOB_COMMAND.
enum class TJobCode : std::uint8_t {
  jcStartOthers = 1,    // the first connection learnt or confirmed the size
  jcSkimblerEnded = 2,  // wParam: 1 = the worker was told to stop; payload: the worker's id
  jcRenameReply = 3,    // wParam: TRenameAnswer; payload: the TQuestionId it answers
  jcStopAll = 4,
};

// Queues the command for the scheduler whose thread id is given (TM_MONITOR_COMMAND with
// the code in lParam and the command as the payload) and returns at once; false when no
// scheduler has that id (any more), the command then being freed.
bool PostCommand(TThreadId monitor, TMonitorCommand command);

// The answer to the file-exists question q, to the job thread that asked it.
bool PostRenameReply(TThreadId jobThread, TQuestionId q, TRenameAnswer answer);

}  // namespace nsk
