// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <cstdint>
#include <functional>

namespace nsk {

// What crosses between the engine and a front end names jobs, connections and questions by
// plain numbers; only the engine resolves a number to its record, and a number whose record
// is gone resolves to nothing. 0 names nothing.
enum class TJobId : std::uint64_t { None = 0 };
enum class TSkimblerId : std::uint64_t { None = 0 };
enum class TQuestionId : std::uint64_t { None = 0 };

// A fresh number from the counter the records' handles use, so that a job a front end
// describes (mcAddJob) keeps the number it was given.
std::uint64_t NewHandleId();
inline TJobId NewJobId() { return TJobId{NewHandleId()}; }

inline constexpr std::uint64_t ToNumber(TJobId id) { return static_cast<std::uint64_t>(id); }
inline constexpr std::uint64_t ToNumber(TSkimblerId id) { return static_cast<std::uint64_t>(id); }
inline constexpr std::uint64_t ToNumber(TQuestionId id) { return static_cast<std::uint64_t>(id); }

}  // namespace nsk
