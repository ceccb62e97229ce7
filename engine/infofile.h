// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <memory>
#include <string>

#include "engine/job.h"

namespace nsk {

// The job of an information file the user picked (state jsStopped), or null when the name
// does not end in ".ji", or the file is missing, incomplete, damaged, names no URL or holds a
// text that fails the acceptance check: the scheduler then posts
// TFileErrorMessage{TFileProblem::ImportFailed}. A job returned is owned by the caller until
// it is handed to the scheduler (mcImportJob does both).
std::shared_ptr<TJob> ImportJob(const std::string& path);

}  // namespace nsk
