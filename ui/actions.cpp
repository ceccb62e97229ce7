// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/actions.h"

#include <string>

namespace nsk::ui {
namespace {

using enum TEnableRule;

// Builds one table entry. The defaults make an always-enabled action with no hint of its own and
// no check button; Flag is read only under the Flag and NotFlag rules.
constexpr TActionInfo A(int n, std::string_view name, std::string_view caption,
                        TEnableRule rule = Always, TAction flag = TAction::StartJob,
                        std::string_view hint = {}, bool checkable = false) {
  return {n, name, caption, hint, rule, flag, checkable};
}

// Entry n sits at index n, which ActionInfo and the stored toolbar numbers rely on. Actions 1 to 3
// use NotFlag with StopAll, so they are enabled only while that flag is off.
constexpr std::array<TActionInfo, kActionCount> kActions = {{
    A(0, "NoneAction", "分隔符"),
    A(1, "NewFileListAction", "新建任务列表(&N)...", NotFlag, TAction::StopAll),
    A(2, "OpenFileListAction", "打开任务列表(&O)...", NotFlag, TAction::StopAll),
    A(3, "SaveAsFileListAction", "另存任务列表为(&S)...", NotFlag, TAction::StopAll),
    A(4, "DownPageAction", "主页链接下载(&H)..."),
    A(5, "ImportURLListAction", "导入URL列表(&m)..."),
    A(6, "BatchDownAction", "批量下载(&B)..."),
    A(7, "ViewHistoryAction", "查看下载历史记录(&V)"),
    A(8, "ClearHistoryAction", "清除下载历史记录(&C)"),
    A(9, "ExitAction", "退出(&E)"),
    A(10, "StartJobAction", "开始任务(&t)", Flag, TAction::StartJob),
    A(11, "StopJobAction", "停止任务(&o)", Flag, TAction::StopJob),
    A(12, "StartAllAction", "开始所有任务(&a)", Flag, TAction::StartAll),
    A(13, "StopAllAction", "停止所有任务(&p)", Flag, TAction::StopAll),
    A(14, "RestartJobAction", "重新开始任务(&R)", Flag, TAction::RestartJob),
    A(15, "AddJobAction", "增加任务(&d)..."),
    A(16, "EditJobAction", "编辑任务(&E)...", Flag, TAction::EditJob),
    A(17, "DeleteJobAction", "删除任务(&l)", Flag, TAction::DeleteJob),
    A(18, "ExploreAction", "浏览(&x)", Flag, TAction::Explore),
    A(19, "LaunchAction", "运行(&u)", Flag, TAction::Launch),
    A(20, "FindAction", "寻找任务(&F)..."),
    A(21, "SelectAllAction", "全选(&c)", Always, TAction::StartJob, "选择所有可见的任务"),
    A(22, "RunSkimblerAction", "运行Skimbler(&R)", Flag, TAction::RunSkimbler),
    A(23, "StopSkimblerAction", "停止Skimbler(&S)", Flag, TAction::StopSkimbler),
    A(24, "AddSkimblerAction", "增加Skimbler(&A)", Flag, TAction::AddSkimbler),
    A(25, "DeleteSkimblerAction", "删除Skimbler(&D)", Flag, TAction::DeleteSkimbler),
    A(26, "CustomToolbarAction", "自定义工具条(&C)..."),
    A(27, "CustomColumnsAction", "自定义信息栏(&u)..."),
    A(28, "ShowBasketAction", "显示拖放窗口(&o)", Always, TAction::StartJob, "显示/隐藏拖放窗口",
      true),
    A(29, "OptionsAction", "选项(&O)..."),
    A(30, "ClipMonitorAction", "剪贴板监视(&C)", Always, TAction::StartJob, {}, true),
    A(31, "ShutDownAction", "自动关机(&A)", Always, TAction::StartJob, "任务完成后自动关机", true),
    A(32, "HangUpAction", "自动挂断(&u)", Always, TAction::StartJob, "任务完成后自动挂断", true),
    A(33, "StartScheduleAction", "定时开始下载(&S)", Always, TAction::StartJob, {}, true),
    A(34, "StopScheduleAction", "定时停止下载(&t)", Always, TAction::StartJob, {}, true),
    A(35, "ConfigToolsAction", "配置工具(&C)..."),
    A(36, "UserGuideAction", "用户指南(&U)"),
    A(37, "AboutAction", "关于(&A)..."),
}};

}  // namespace

const std::array<TActionInfo, kActionCount>& Actions() { return kActions; }

const TActionInfo& ActionInfo(int number) {
  // Numbers outside 0..37 give entry 0, the separator, so a bad stored number never indexes past
  // the array.
  return kActions[static_cast<std::size_t>(number >= 0 && number < kActionCount ? number : 0)];
}

// Without its own hint, "增加任务(&d)..." gives "增加任务". The first "(&" through the next ")" is erased,
// then every trailing "..."; an unclosed "(&" is erased to the end.
std::string ActionHint(const TActionInfo& action) {
  if (!action.Hint.empty()) return std::string(action.Hint);
  std::string text(action.Caption);
  if (const auto open = text.find("(&"); open != std::string::npos) {
    const auto close = text.find(')', open);
    text.erase(open, close == std::string::npos ? std::string::npos : close - open + 1);
  }
  while (text.size() >= 3 && text.compare(text.size() - 3, 3, "...") == 0)
    text.erase(text.size() - 3);
  return text;
}

bool ActionEnabled(const TActionInfo& action, const TActionFlags& flags) {
  switch (action.Rule) {
    case Always: return true;
    // The engine's flags are indexed by the action's TAction; Always ignores them.
    case Flag: return flags[action.Flag];
    case NotFlag: return !flags[action.Flag];
  }
  // Reached only for a rule value outside the enumerators.
  return true;
}

// Only the numbers listed send a command, and every other number gives nothing. Commands on the
// selection take all selected jobs; the rest take the focused job, plus the focused connection for
// the Skimbler ones, which may be None.
std::optional<TMonitorCommand> ActionCommand(int number, const TTreeSelection& s) {
  switch (number) {
    case 8: return mcClearHistory{};
    case 10: return mcStartSelected{s.Jobs};
    case 11: return mcStopSelected{s.Jobs};
    case 12: return mcStartAll{};
    case 13: return mcStopAll{false};
    case 14: return mcRestartJob{s.FocusedJob};
    case 16: return mcEditJob{s.FocusedJob};
    case 17: return mcDeleteSelected{s.Jobs};
    case 18: return mcExplore{s.FocusedJob};
    case 19: return mcLaunch{s.FocusedJob};
    case 22: return mcRunSkimbler{s.FocusedJob, s.FocusedSkimbler};
    case 23: return mcStopSkimbler{s.FocusedJob, s.FocusedSkimbler};
    case 24: return mcAddSkimbler{s.FocusedJob};
    case 25: return mcDeleteSkimbler{s.FocusedJob, s.FocusedSkimbler};
    default: return std::nullopt;
  }
}

}  // namespace nsk::ui
