// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "engine/viewcalls.h"
#include "engine/viewdata.h"
#include "engine/windowpost.h"
#include "tests/support/engine/recordingview.h"

namespace nsk {
namespace {

// A worker link whose stop request does nothing; giving a connection one sets its Thread, which
// SkimblerCellsOf needs before it marks that connection's block.
class TFakeWorker final : public TSkimblerThreadLink {
 public:
  void RequestStop() override {}
};

// Builds a TDateTime from calendar fields with milliseconds fixed at zero, so the formatted dates
// below come out to the second.
TDateTime At(int y, int mo, int d, int h, int mi, int s) {
  return EncodeDateTime({y, mo, d, h, mi, s, 0});
}

// Every field gets a distinct value so each of the kInfoValueCount strings can be told apart: the
// URLs are joined with CRLF, the remaining bytes are FileSize minus DoneBytes (10000 - 2500 =
// 7500), and the last stop time, never set, shows the same placeholder as any unknown value.
TEST(JobInfo, TheEighteenValues) {
  auto job = TJob::Create();
  for (const char* url : {"http://127.0.0.1/a.zip", "ftp://127.0.0.1/a.zip"}) {
    TURLInfo u;
    u.URL = url;
    job->URLs.push_back(u);
  }
  job->FileName = "/home/u/Downloads/a.zip";
  job->FileSize = 10000;
  job->FileDate = At(2023, 1, 2, 3, 4, 5);
  job->Priority = 4;
  job->DoneBytes = 2500;
  job->Percent = 25;
  job->CurrentSpeed = 1200;
  job->AverageSpeed = 800;
  // Durations are fractions of a day: 3723 seconds over 86400 formats as 01:02:03, and 59 / 86400
  // below as 00:00:59.
  job->Elapsed = (3600 + 2 * 60 + 3) / 86400.0;
  job->Remaining = 59 / 86400.0;
  job->SkimblerCount = 5;
  job->Errors = 2;
  job->StartCount = 7;
  job->Comment = "注释";
  job->BeginTime = At(2024, 12, 31, 23, 59, 58);
  const TJobInfoValues info = JobInfoOf(*job);
  // The values carry the job's handle number so the view can tell which job they belong to.
  EXPECT_EQ(info.Job, job->Handle().Number());
  const std::array<std::string, kInfoValueCount> expected = {
      "http://127.0.0.1/a.zip\r\nftp://127.0.0.1/a.zip",
      "/home/u/Downloads/a.zip",
      "10000",
      "2023-01-02 03:04:05",
      "4",
      "25%",
      "2500",
      "7500",
      "1200",
      "800",
      "01:02:03",
      "00:00:59",
      "5",
      "2",
      "7",
      "注释",
      "2024-12-31 23:59:58",
      "未知",
  };
  EXPECT_EQ(info.Values, expected);
  EXPECT_STREQ(kInfoLabels[10], "Time Elasped");
  EXPECT_STREQ(kInfoLabels[17], "Last Stop Time");
}

// A fresh job has no URLs, a FileSize of zero and no times, so size, file date, percent and begin
// time show the placeholder while the byte fields are still computed.
TEST(JobInfo, AnUnknownSize) {
  auto job = TJob::Create();
  job->DoneBytes = 300;
  const auto v = JobInfoOf(*job).Values;
  EXPECT_EQ(v[0], "");
  EXPECT_EQ(v[2], "未知");
  EXPECT_EQ(v[3], "未知");
  EXPECT_EQ(v[5], "未知");
  // Remaining bytes are FileSize minus DoneBytes even when the size is unknown: 0 - 300 gives
  // -300.
  EXPECT_EQ(v[7], "-300");
  EXPECT_EQ(v[10], "00:00:00");
  EXPECT_EQ(v[16], "未知");
}

// Node views hold the strings and image indexes the tree shows; the image numbers are fixed
// indexes chosen from the job's state and resume state.
TEST(NodeViews, JobAndConnectionNodes) {
  auto job = TJob::Create();
  job->Name = "a.zip";
  job->Priority = 0;
  job->State = TJobState::jsFinished;
  job->ResumeState = TResumeState::rsNoResume;
  TURLInfo u;
  u.URL = "http://127.0.0.1/a.zip";
  job->URLs.push_back(u);
  const TJobNodeView n = JobNodeOf(*job);
  EXPECT_EQ(n.Job, job->Handle().Number());
  EXPECT_EQ(n.Name, "a.zip");
  EXPECT_EQ(n.Priority, "0");
  EXPECT_EQ(n.StateImage, 5);
  EXPECT_EQ(n.ResumeImage, 8);

  // The connection's number becomes its text after a leading '#'.
  auto s = TSkimbler::Create(job->Handle(), 12);
  s->State = TSkimblerState::ssResolving;
  TSkimblerNodeView c = SkimblerNodeOf(*job, *s);
  EXPECT_EQ(c.Text, "#12");
  // Before any URL index is set the working URL is empty.
  EXPECT_EQ(c.WorkingURL, "");
  EXPECT_EQ(c.StateImage, 11);
  EXPECT_EQ(c.Job, job->Handle().Number());
  // URLIndex selects from job.URLs; index 0 is the only URL added above.
  s->URLIndex = 0;
  s->State = TSkimblerState::ssIdle;
  c = SkimblerNodeOf(*job, *s);
  EXPECT_EQ(c.WorkingURL, "http://127.0.0.1/a.zip");
  EXPECT_EQ(c.StateImage, 17);
  s->URLIndex = 5;  // no such URL
  // An index past the end of job.URLs gives an empty working URL.
  EXPECT_EQ(SkimblerNodeOf(*job, *s).WorkingURL, "");
}

// The job was never added to the view, so it has no TreeNode and each call that updates or removes
// a node makes no view call.
TEST(NodeViews, RecordsWithoutANodeChangeNothing) {
  test::TRecordingView view;
  auto job = TJob::Create();
  auto s = TSkimbler::Create(job->Handle(), 1);
  job->AddSkimbler(s);
  RemoveJobNode(view, *job);
  UpdateJobNode(view, *job);
  RefreshJobNode(view, *job);
  UpdateSkimblerNode(view, *job, *s);
  RemoveSkimblerNode(view, *s);
  AddSkimblerNode(view, *job, *s);  // its job is not shown
  RemoveSkimblerNodes(view, *job);
  EXPECT_TRUE(view.Calls().empty());
  // Adding a connection node under a job without a node neither calls the view nor sets the
  // connection's flag.
  EXPECT_FALSE(s->TreeNode);
}

// TreeNode flags must follow what the view shows: adding a job adds its own node and then one node
// per connection in order, and each removal clears the flags of what it removed.
TEST(NodeViews, ShowingAndHidingAJobKeepsTheNodeFlags) {
  test::TRecordingView view;
  auto job = TJob::Create();
  job->Name = "j";
  auto a = TSkimbler::Create(job->Handle(), 1);
  auto b = TSkimbler::Create(job->Handle(), 2);
  job->AddSkimbler(a);
  job->AddSkimbler(b);
  AddJobNode(view, *job);
  EXPECT_TRUE(job->TreeNode);
  EXPECT_TRUE(a->TreeNode);
  EXPECT_TRUE(b->TreeNode);
  EXPECT_EQ(view.Calls(), (std::vector<std::string>{"AddJobNode", "AddSkimblerNode", "AddSkimblerNode"}));
  EXPECT_EQ(view.SkimblerNodes().size(), 2u);

  job->Priority = 1;
  job->State = TJobState::jsRunning;
  UpdateJobNode(view, *job);
  RefreshJobNode(view, *job);
  // The recording view keys job nodes by the handle's Id, and the refresh after the update keeps
  // the new state image and priority.
  EXPECT_EQ(view.JobNodes().at(job->Handle().Id()).StateImage, 1);
  EXPECT_EQ(view.JobNodes().at(job->Handle().Id()).Priority, "1");

  RemoveSkimblerNode(view, *a);
  EXPECT_FALSE(a->TreeNode);
  EXPECT_EQ(view.SkimblerNodes().size(), 1u);
  // RemoveSkimblerNodes drops every connection node still shown, here only b's.
  RemoveSkimblerNodes(view, *job);
  EXPECT_FALSE(b->TreeNode);
  EXPECT_TRUE(view.SkimblerNodes().empty());
  AddSkimblerNode(view, *job, *a);
  // Removing the job node also removes the connection node re-added just before, clearing a's flag
  // as well.
  RemoveJobNode(view, *job);
  EXPECT_FALSE(job->TreeNode);
  EXPECT_FALSE(a->TreeNode);
  EXPECT_TRUE(view.JobNodes().empty());
  EXPECT_TRUE(view.SkimblerNodes().empty());

  AddJobNode(view, *job);
  // ForgetTreeNodes takes no view: it only clears the flags of the job and its connections and
  // makes no view call.
  ForgetTreeNodes(*job);
  EXPECT_FALSE(job->TreeNode);
  EXPECT_FALSE(a->TreeNode);
}

// With FileSize 100 * 2048 a cell covers 2048 bytes, so busy blocks starting at 5000 and 20480
// fall in cells 2 and 10; an idle connection with a worker still counts, while stopped,
// worker-less, not-busy and block-less ones give no cell.
TEST(BlockCells, OnlyWorkingConnectionsWithABusyBlockAreMarked) {
  auto job = TJob::Create();
  job->FileSize = 100 * 2048;
  // Each connection is numbered one past the current count and, for a start of zero or more, gets
  // a 4096-byte block that is also listed in the job's Blocks.
  const auto make = [&](TSkimblerState state, bool worker, std::int32_t start, bool busy) {
    auto s = TSkimbler::Create(job->Handle(), static_cast<std::int32_t>(job->Skimblers.size()) + 1);
    s->State = state;
    if (worker) s->Thread = std::make_shared<TFakeWorker>();
    if (start >= 0) {
      s->Block = std::make_shared<TBlockInfo>(TBlockInfo{start, start + 4096, busy});
      job->Blocks.push_back(s->Block);
    }
    job->AddSkimbler(s);
    return s;
  };
  auto focused = make(TSkimblerState::ssReceiving, true, 5000, true);
  make(TSkimblerState::ssIdle, true, 20480, true);
  make(TSkimblerState::ssStopped, true, 40960, true);    // stopped
  make(TSkimblerState::ssReceiving, false, 61440, true); // no worker
  make(TSkimblerState::ssReceiving, true, 81920, false); // block not busy
  make(TSkimblerState::ssReceiving, true, -1, false);    // no block
  // The focused handle marks its own cell; every other marked connection is OtherConnection.
  EXPECT_EQ(SkimblerCellsOf(*job, focused->Handle()),
            (std::vector<TBlockCell>{{2, TCellValue::FocusedConnection},
                                     {10, TCellValue::OtherConnection}}));
  // An empty handle focuses no connection, so every marked cell is OtherConnection.
  EXPECT_EQ(SkimblerCellsOf(*job, {}),
            (std::vector<TBlockCell>{{2, TCellValue::OtherConnection},
                                     {10, TCellValue::OtherConnection}}));
}

// Beyond 8 GiB a map cell stands for more than one chunk: the cells the views get, the map
// of a job that does not run and that of a finished one all count in such cells.
TEST(BlockCells, AFileBeyondEightGiBIsShownInCellsOfSeveralChunks) {
  constexpr std::int64_t kGiB = std::int64_t{1} << 30;
  auto job = TJob::Create();
  job->FileSize = 12 * kGiB;  // cells of 4096 bytes
  // at / 4096 is 1572865: 6 GiB fills 1572864 cells and the extra 5000 bytes reach into the next.
  const std::int64_t at = 6 * kGiB + 5000;
  auto s = TSkimbler::Create(job->Handle(), 1);
  s->State = TSkimblerState::ssReceiving;
  s->Thread = std::make_shared<TFakeWorker>();
  s->Block = std::make_shared<TBlockInfo>(TBlockInfo{at, 12 * kGiB, true});
  job->Blocks.push_back(s->Block);
  job->AddSkimbler(s);
  // The cells the views get use the same 4096-byte size: at / 4096.
  EXPECT_EQ(SkimblerCellsOf(*job, s->Handle()),
            (std::vector<TBlockCell>{{at / 4096, TCellValue::FocusedConnection}}));
  const auto map = job->BlockMapForView();
  // 12 GiB in 4096-byte cells is 3 GiB / 1024 = 3145728 cells.
  ASSERT_EQ(map.size(), static_cast<std::size_t>(3 * kGiB / 1024));
  // The cell before the block reads 1, while the cells it covers read 0 up to the last one, as the
  // block runs to the file's end.
  EXPECT_EQ(map[static_cast<std::size_t>(at / 4096) - 1], 1);
  EXPECT_EQ(map[static_cast<std::size_t>(at / 4096)], 0);
  EXPECT_EQ(map.back(), 0);
  // A finished job's map is all ones whatever its Blocks hold.
  job->State = TJobState::jsFinished;
  EXPECT_EQ(job->BlockMapForView(), std::vector<std::uint8_t>(map.size(), 1));
}

TEST(WindowMessages, NumbersAndParameters) {
  auto job = TJob::Create();
  // Each case pairs a message with its expected code and parameters, and with its notice text or
  // nullopt when the message shows none.
  struct Case {
    TWindowMessage message;
    std::uint32_t code;
    std::int64_t wParam, lParam;
    std::optional<std::string> notice;
  };
  // Messages about a job carry the handle's Id, widened to 64 bits, as wParam.
  const auto id = static_cast<std::int64_t>(job->Handle().Id());
  // Job counts put the total in wParam and pack the second field into the high 16 bits of lParam
  // and the third into the low ones: (1 << 16) | 1 = 65537; file problems give lParam 1, 2 or 3,
  // and a refused command has code 0 and only its text.
  const Case cases[] = {
      {TDuplicateJobMessage{job->Handle().Number(), "http://h/a"}, 3026, id, 0,
       "URL:\"http://h/a\" 存在!"},
      {TConfirmDeleteMessage{job->Handle().Number(), "http://h/a"}, 3027, id, 0, std::nullopt},
      {TFileErrorMessage{TFileProblem::Invalid, "/t/a.zip"}, 3028, 0, 1, "文件:\"/t/a.zip\" 无效!"},
      {TFileErrorMessage{TFileProblem::Missing, "/t/a.zip"}, 3028, 0, 2, "文件:\"/t/a.zip\" 不存在!"},
      {TFileErrorMessage{TFileProblem::ImportFailed, ""}, 3028, 0, 3, "这个任务无效,导入失败!"},
      {TShutDownMessage{}, 3030, 0, 0, std::nullopt},
      {TJobCountsMessage{3, 1, 1}, 3031, 3, 65537, std::nullopt},
      {TJobCountsMessage{40, 20, 7}, 3031, 40, (20 << 16) | 7, std::nullopt},
      {TListFileAnswerMessage{true, 25}, 3032, 1, 25, "有任务在运行,先停止他们."},
      {TListFileAnswerMessage{false, 27}, 3032, 0, 27, std::nullopt},
      {TListFileAnswerMessage{false, 26, TListFileProblem::Invalid, "/t/l.mjl"}, 3032, 0, 26,
       "文件:\"/t/l.mjl\" 无效!"},
      {TListFileAnswerMessage{false, 26, TListFileProblem::Missing, "/t/l.mjl"}, 3032, 0, 26,
       "文件:\"/t/l.mjl\" 不存在!"},
      {TListFileAnswerMessage{false, 25, TListFileProblem::SaveFailed, "/t/l.mjl"}, 3032, 0, 25,
       "文件:\"/t/l.mjl\" 保存失败!"},
      {TCommandRefusedMessage{23, "不能删除这个连接."}, 0, 0, 0, "不能删除这个连接."},
      {TAllDoneMessage{}, 3033, 0, 0, std::nullopt},
  };
  // The code is streamed with each failing check so the failing case can be found.
  for (const auto& c : cases) {
    EXPECT_EQ(MessageCode(c.message), c.code);
    EXPECT_EQ(WParamOf(c.message), c.wParam) << c.code;
    EXPECT_EQ(LParamOf(c.message), c.lParam) << c.code;
    EXPECT_EQ(NoticeText(c.message), c.notice) << c.code;
  }
  // JobCountsText puts all three counts into one sentence, zeros included.
  EXPECT_EQ(JobCountsText({0, 0, 0}), "共0个任务(0个运行中;0个队列中)");
  EXPECT_EQ(JobCountsText({3, 1, 2}), "共3个任务(1个运行中;2个队列中)");
}

}  // namespace
}  // namespace nsk
