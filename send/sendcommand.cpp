// SPDX-License-Identifier: GPL-2.0-or-later
#include "send/sendcommand.h"

namespace nsk::send {
namespace {

TSendCommand Failed(std::string error) {
  TSendCommand command;
  command.Error = std::move(error);
  return command;
}

TSendCommand Checked(TURLRequest request) {
  // The request is checked before Mode is set, so a refused URL or referer leaves the command in
  // Error mode, never Send.
  if (std::string problem = RequestProblem(request); !problem.empty()) return Failed(problem);
  TSendCommand command;
  command.Mode = TSendMode::Send;
  command.Request = std::move(request);
  return command;
}

}  // namespace

TSendCommand ParseSendCommand(const std::vector<std::string>& args) {
  if (args.empty()) return Failed("no URL given");
  const std::string& first = args.front();
  // An option counts only as the first argument: a later "--help" is read as a comment or a
  // referer.
  if (first == "--help" || first == "-h") {
    TSendCommand command;
    command.Mode = TSendMode::Help;
    return command;
  }
  if (first == "--native-host") {
    TSendCommand command;
    command.Mode = TSendMode::NativeHost;
    return command;
  }
  TURLRequest request;
  if (first == "--list") {
    if (args.size() < 2) return Failed("--list needs a referer (it may be \"\")");
    // The count includes "--list" itself: "--list R U C" has four arguments, the fewest that carry
    // one pair.
    if (args.size() < 4) return Failed("--list needs at least one URL and its comment");
    // The option and the referer plus whole pairs always give an even count, so five arguments
    // ("--list R U1 C1 U2") are refused here.
    if (args.size() % 2 != 0)
      return Failed("--list takes URL COMMENT pairs: the last URL has no comment (it may be \"\")");
    request.List = true;
    request.Referer = args[1];
    // Pairs start at index 2, and the even count checked above means i + 1 never passes the end.
    for (std::size_t i = 2; i + 1 < args.size(); i += 2)
      request.Links.push_back({args[i], CleanComment(args[i + 1])});
    return Checked(std::move(request));
  }
  // Tested only after --list and --native-host, so those two get past it, and a URL that starts
  // with '-' cannot be given this way.
  if (first.starts_with("-")) return Failed("unknown option " + first);
  if (args.size() > 3) return Failed("too many arguments: URL [COMMENT [REFERER]]");
  // A missing comment is empty, and so is a referer that was not given.
  request.Links.push_back({first, args.size() > 1 ? CleanComment(args[1]) : std::string()});
  if (args.size() > 2) request.Referer = args[2];
  return Checked(std::move(request));
}

std::string UsageText() {
  return "Usage:\n"
         "  netskimbler-send URL [COMMENT [REFERER]]\n"
         "      hands one URL to NetSkimbler (AddURL)\n"
         "  netskimbler-send --list REFERER URL COMMENT [URL COMMENT ...]\n"
         "      hands a list of URLs with one referer to NetSkimbler (AddURLList);\n"
         "      a comment or the referer may be \"\"\n"
         "  netskimbler-send --native-host [ORIGIN]\n"
         "      serves the browser extension over native messaging on stdin and stdout\n"
         "  netskimbler-send --help\n"
         "\n"
         "NetSkimbler is reached on the D-Bus session bus (NetSkimbler.URLAPI) and started\n"
         "there when it is not running.\n";
}

}  // namespace nsk::send
