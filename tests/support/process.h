// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace nsk::test {

struct TProgramResult {
  int ExitCode = -1;  // the exit status, or 128 + signal when a signal ended the program
  std::string Out;
  std::string Err;
};

// Starts a program (argv[0] is its path) with the environment of the test plus extraEnv
// ("NAME=value", replacing the test's value of that name) and the given file actions;
// returns posix_spawn's result.
int SpawnProgram(pid_t& pid, const std::vector<std::string>& argv,
                 const std::vector<std::string>& extraEnv,
                 const posix_spawn_file_actions_t* actions);

// Runs a program to its end with the given arguments (argv[0] is the program) and the
// environment of the test plus extraEnv ("NAME=value"), collecting both output streams.
TProgramResult RunProgram(const std::vector<std::string>& argv,
                          const std::vector<std::string>& extraEnv = {});

}  // namespace nsk::test
