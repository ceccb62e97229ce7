// SPDX-License-Identifier: GPL-2.0-or-later
// The window's numbered actions: their texts, when each is enabled and what each sends.
#include "ui/actions.h"

#include <gtest/gtest.h>

#include <set>

namespace nsk::ui {
namespace {

using IdList = std::vector<TJobId>;

TEST(Actions, EveryNumberedActionIsEnabledExactlyByItsRule) {
  struct Case {
    int number;
    // When inverted is set, the action is enabled only while its flag is off. Actions 1 to 3 are
    // disabled while StopAll is set, that is, while jobs run.
    std::optional<TAction> flag;  // nothing: always enabled
    bool inverted = false;
  };
  using enum TAction;
  const Case cases[] = {
      {0, {}},           {1, StopAll, true},  {2, StopAll, true},  {3, StopAll, true},
      {4, {}},           {5, {}},             {6, {}},             {7, {}},
      {8, {}},           {9, {}},             {10, StartJob},      {11, StopJob},
      {12, StartAll},    {13, StopAll},       {14, RestartJob},    {15, {}},
      {16, EditJob},     {17, DeleteJob},     {18, Explore},       {19, Launch},
      {20, {}},          {21, {}},            {22, RunSkimbler},   {23, StopSkimbler},
      {24, AddSkimbler}, {25, DeleteSkimbler}, {26, {}},           {27, {}},
      {28, {}},          {29, {}},            {30, {}},            {31, {}},
      {32, {}},          {33, {}},            {34, {}},            {35, {}},
      {36, {}},          {37, {}},
  };
  // The table must list every action, numbers 0 to kActionCount - 1, so none goes untested.
  ASSERT_EQ(std::size(cases), static_cast<std::size_t>(kActionCount));
  for (const auto& c : cases) {
    const TActionInfo& a = ActionInfo(c.number);
    EXPECT_EQ(a.Number, c.number);
    // Every flag on alone, and none: the action follows its own flag and no other.
    for (int f = -1; f < static_cast<int>(kActionFlagCount); ++f) {
      TActionFlags flags;
      if (f >= 0) flags.Enabled[static_cast<std::size_t>(f)] = true;
      bool want = true;
      // For action 1 (StopAll, inverted), StopAll on gives want = (true != true) = false, and any
      // other flag gives true. For action 10, only StartJob on gives true.
      if (c.flag) want = flags[*c.flag] != c.inverted;
      EXPECT_EQ(ActionEnabled(a, flags), want) << a.Name << " with flag " << f;
    }
  }
}

TEST(Actions, EveryNumberedActionSendsItsCommandWithTheSelectionItCarries) {
  // The selection's job list (11, 12), focused job (21) and focused skimbler (31) all differ. That
  // way a command built from the wrong one of them fails the comparison.
  TTreeSelection sel;
  sel.Jobs = {TJobId{11}, TJobId{12}};
  sel.FocusedJob = TJobId{21};
  sel.FocusedSkimbler = TSkimblerId{31};
  const std::vector<TJobId> jobs = sel.Jobs;
  const TJobId job{21};
  const TSkimblerId con{31};
  struct Case {
    int number;
    std::optional<TMonitorCommand> command;
  };
  const Case cases[] = {
      {8, mcClearHistory{}},
      {10, mcStartSelected{jobs}},
      {11, mcStopSelected{jobs}},
      {12, mcStartAll{}},
      {13, mcStopAll{false}},
      {14, mcRestartJob{job}},
      {16, mcEditJob{job}},
      {17, mcDeleteSelected{jobs}},
      {18, mcExplore{job}},
      {19, mcLaunch{job}},
      {22, mcRunSkimbler{job, con}},
      {23, mcStopSkimbler{job, con}},
      {24, mcAddSkimbler{job}},
      {25, mcDeleteSkimbler{job, con}},
  };
  // The numbers that send a command are recorded so the final loop can check that every other
  // number sends nothing.
  std::set<int> sending;
  for (const auto& c : cases) {
    sending.insert(c.number);
    const auto got = ActionCommand(c.number, sel);
    ASSERT_TRUE(got.has_value()) << c.number;
    // CodeOf compares only the kind of command; the visit below compares what it carries.
    EXPECT_EQ(CodeOf(*got), CodeOf(*c.command)) << c.number;
    // The targets travel with the command.
    std::visit(
        [&](const auto& want) {
          using T = std::decay_t<decltype(want)>;
          const T* have = std::get_if<T>(&*got);
          ASSERT_NE(have, nullptr) << c.number;
          // Each field check is compiled only for command types that have a member of that name
          // and type. Commands without targets get only the kind check.
          if constexpr (requires { requires std::same_as<decltype(T::Jobs), IdList>; }) {
            EXPECT_EQ(have->Jobs, want.Jobs) << c.number;
          }
          if constexpr (requires { requires std::same_as<decltype(T::Job), TJobId>; }) {
            EXPECT_EQ(have->Job, want.Job) << c.number;
          }
          if constexpr (requires { want.Skimbler; }) {
            EXPECT_EQ(have->Skimbler, want.Skimbler) << c.number;
          }
          // Commands sent from actions never ask the program to end afterwards, including action
          // 13's stop-all.
          if constexpr (requires { want.ThenExit; }) {
            EXPECT_FALSE(have->ThenExit);
          }
        },
        *c.command);
  }
  // The others open a dialog, change a setting or act in the window: they send nothing
  // (the list-file actions send their command once a file was chosen).
  for (int n = 0; n < kActionCount; ++n)
    if (!sending.count(n)) {
      // Numbers outside the table must yield an empty optional.
      EXPECT_FALSE(ActionCommand(n, sel).has_value()) << n;
    }
}

TEST(Actions, HintsAreTheCaptionsWithoutAcceleratorAndDotsUnlessGiven) {
  const std::pair<int, const char*> cases[] = {
      {1, "新建任务列表"},     {10, "开始任务"},       {15, "增加任务"},
      {21, "选择所有可见的任务"}, {28, "显示/隐藏拖放窗口"}, {31, "任务完成后自动关机"},
      {22, "运行Skimbler"},    {0, "分隔符"},
  };
  // Number 0 is the separator, whose hint is its own caption.
  for (const auto& [n, hint] : cases) EXPECT_EQ(ActionHint(ActionInfo(n)), hint) << n;
  // Only the actions that toggle a setting (28 and 30 to 34) are checkable. Action 10 stands in
  // for the plain ones.
  for (int n : {28, 30, 31, 32, 33, 34}) EXPECT_TRUE(ActionInfo(n).Checkable) << n;
  EXPECT_FALSE(ActionInfo(10).Checkable);
}

}  // namespace
}  // namespace nsk::ui
