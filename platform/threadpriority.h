// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

namespace nsk {

// Scheduling priority of an engine thread, below the front end's threads so that a window
// stays responsive while many connections run.
enum class TThreadPriority { tpNormal, tpLower, tpLowest };

// Sets the calling thread's nice value to the process's plus one step (tpLower) or two
// (tpLowest). A thread inherits the nice value of the thread that made it, and only a
// privileged process may lower a nice value: a thread made by a lower one keeps that.
void SetThreadPriority(TThreadPriority priority);

// The calling thread's nice value.
int ThreadNiceValue();

}  // namespace nsk
