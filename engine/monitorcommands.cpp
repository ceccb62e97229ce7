// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/monitorcommands.h"

#include <utility>

namespace nsk {

// Returns the kCode constant of whichever alternative the variant holds, so each command type must
// declare one.
TMonitorCode CodeOf(const TMonitorCommand& command) {
  return std::visit([](const auto& c) { return std::decay_t<decltype(c)>::kCode; }, command);
}

bool PostCommand(TThreadId monitor, TMonitorCommand command) {
  // The command's code travels in lParam and the command itself moves into the payload.
  const auto code = static_cast<std::intptr_t>(CodeOf(command));
  return TThreadQueue::Post(monitor, TM_MONITOR_COMMAND, 0, code,
                            MakePayload(std::move(command)));
}

bool PostRenameReply(TThreadId jobThread, TQuestionId q, TRenameAnswer answer) {
  // The answer goes in wParam, jcRenameReply in lParam, and the question it answers in the
  // payload.
  return TThreadQueue::Post(jobThread, TM_JOB_COMMAND, static_cast<std::intptr_t>(answer),
                            static_cast<std::intptr_t>(TJobCode::jcRenameReply),
                            MakePayload(q));
}

}  // namespace nsk
