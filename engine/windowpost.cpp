// SPDX-License-Identifier: GPL-2.0-or-later
#include "engine/windowpost.h"

#include "engine/overload.h"

namespace nsk {

// Each alternative is matched by its own lambda with no catch-all, so a type added to
// TWindowMessage without a case here stops the build; the close message gets the standard close
// number and a refused command gets 0.
std::uint32_t MessageCode(const TWindowMessage& m) {
  return std::visit(TOverload{
                        [](const TDuplicateJobMessage&) { return kWmDuplicateJob; },
                        [](const TConfirmDeleteMessage&) { return kWmConfirmDelete; },
                        [](const TFileErrorMessage&) { return kWmFileError; },
                        [](const TShutDownMessage&) { return kWmShutDown; },
                        [](const TJobCountsMessage&) { return kWmJobCounts; },
                        [](const TListFileAnswerMessage&) { return kWmListFileAnswer; },
                        [](const TAllDoneMessage&) { return kWmAllDone; },
                        [](const TCloseProgramMessage&) { return kWmClose; },
                        [](const TCommandRefusedMessage&) { return kWmCommandRefused; },
                    },
                    m);
}

// Only the two job-handle messages, the counts and the list-file answer carry a wParam; the
// catch-all gives 0 to every other alternative, including any added later.
std::int64_t WParamOf(const TWindowMessage& m) {
  return std::visit(
      TOverload{
          [](const TDuplicateJobMessage& d) { return static_cast<std::int64_t>(ToNumber(d.Job)); },
          [](const TConfirmDeleteMessage& d) { return static_cast<std::int64_t>(ToNumber(d.Job)); },
          [](const TJobCountsMessage& c) { return static_cast<std::int64_t>(c.Total); },
          [](const TListFileAnswerMessage& a) { return std::int64_t{a.Refused ? 1 : 0}; },
          [](const auto&) { return std::int64_t{0}; },
      },
      m);
}

std::int64_t LParamOf(const TWindowMessage& m) {
  return std::visit(
      TOverload{
          [](const TFileErrorMessage& f) { return static_cast<std::int64_t>(f.Problem); },
          [](const TJobCountsMessage& c) {
            // Each count keeps only its low 16 bits and the packing is done unsigned, so the
            // result is never negative: Running 3 and Queued 5 give 3 << 16 | 5 = 196613, while a
            // count of 65536 arrives as 0.
            return static_cast<std::int64_t>((static_cast<std::uint32_t>(c.Running & 0xFFFF) << 16) |
                                             static_cast<std::uint32_t>(c.Queued & 0xFFFF));
          },
          [](const TListFileAnswerMessage& a) { return static_cast<std::int64_t>(a.Command); },
          [](const auto&) { return std::int64_t{0}; },
      },
      m);
}

// Total 7, Running 2 and Queued 1 give "共7个任务(2个运行中;1个队列中)".
std::string JobCountsText(const TJobCountsMessage& m) {
  return "共" + std::to_string(m.Total) + "个任务(" + std::to_string(m.Running) + "个运行中;" +
         std::to_string(m.Queued) + "个队列中)";
}

// Only the duplicate, file-error, list-file-answer and refused-command messages yield a line; the
// counts message gets its text from JobCountsText instead.
std::optional<std::string> NoticeText(const TWindowMessage& m) {
  return std::visit(
      TOverload{
          [](const TDuplicateJobMessage& d) -> std::optional<std::string> {
            return "URL:\"" + d.URL + "\" 存在!";
          },
          [](const TFileErrorMessage& f) -> std::optional<std::string> {
            switch (f.Problem) {
              case TFileProblem::Invalid: return "文件:\"" + f.FileName + "\" 无效!";
              case TFileProblem::Missing: return "文件:\"" + f.FileName + "\" 不存在!";
              case TFileProblem::ImportFailed: return std::string("这个任务无效,导入失败!");
              case TFileProblem::MoveFailed: return "文件:\"" + f.FileName + "\" 移动失败!";
              case TFileProblem::InfoDamaged:
                return "文件:\"" + f.FileName + "\" 的任务信息已损坏,从头开始下载!";
            }
            // Reached only for a Problem value outside the five named ones, which adds no line.
            return std::nullopt;
          },
          [](const TListFileAnswerMessage& a) -> std::optional<std::string> {
            // Refused is tested before Problem, so a refused answer shows the refusal line
            // whatever Problem holds.
            if (a.Refused) return std::string("有任务在运行,先停止他们.");
            switch (a.Problem) {
              // A command that succeeded, and so switched the list, adds no line.
              case TListFileProblem::None: return std::nullopt;
              case TListFileProblem::Missing: return "文件:\"" + a.Path + "\" 不存在!";
              case TListFileProblem::Invalid: return "文件:\"" + a.Path + "\" 无效!";
              case TListFileProblem::SaveFailed: return "文件:\"" + a.Path + "\" 保存失败!";
            }
            return std::nullopt;
          },
          [](const TCommandRefusedMessage& r) -> std::optional<std::string> { return r.Text; },
          [](const auto&) -> std::optional<std::string> { return std::nullopt; },
      },
      m);
}

}  // namespace nsk
