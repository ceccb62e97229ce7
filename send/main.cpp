// SPDX-License-Identifier: GPL-2.0-or-later
// netskimbler-send: hands URLs to the running NetSkimbler over the session bus, from a
// terminal, a script or (with --native-host) the browser extension.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "send/nativehost.h"
#include "send/sendcommand.h"
#include "send/urlapiclient.h"

namespace {

// Exit statuses.
constexpr int kHandedOver = 0;
constexpr int kNotHandedOver = 1;  // no bus, or the program refused or did not answer
constexpr int kBadArguments = 2;   // wrong usage or a URL the check refuses

int Fail(int status, const std::string& message) {
  std::fprintf(stderr, "netskimbler-send: %s\n", message.c_str());
  return status;
}

int Run(int argc, char** argv) {
  // Taken before Qt sees the arguments.
  const std::vector<std::string> args(argv + 1, argv + argc);
  const nsk::send::TSendCommand command = nsk::send::ParseSendCommand(args);
  switch (command.Mode) {
    case nsk::send::TSendMode::Help:
      std::fputs(nsk::send::UsageText().c_str(), stdout);
      return kHandedOver;
    case nsk::send::TSendMode::Error:
      return Fail(kBadArguments, command.Error + " (see netskimbler-send --help)");
    case nsk::send::TSendMode::Send:
    case nsk::send::TSendMode::NativeHost:
      break;
  }

  QCoreApplication app(argc, argv);
  if (command.Mode == nsk::send::TSendMode::NativeHost) {
    // A browser that goes away closes our output: a failed write ends the host, not SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    // The bus is opened at the first message, so a host started only to be checked needs none.
    std::unique_ptr<nsk::send::TURLAPIClient> client;
    return nsk::send::RunNativeHost(
        STDIN_FILENO, STDOUT_FILENO, [&](const nsk::send::TURLRequest& request) {
          if (!client) client = std::make_unique<nsk::send::TURLAPIClient>();
          return client->Send(request);
        });
  }

  nsk::send::TURLAPIClient client;
  if (std::string problem = client.Problem(); !problem.empty())
    return Fail(kNotHandedOver, problem);
  if (std::string problem = client.Send(command.Request); !problem.empty())
    return Fail(kNotHandedOver, problem);
  return kHandedOver;
}

}  // namespace

int main(int argc, char** argv) {
  const int status = Run(argc, argv);
  // Everything of ours has been torn down by now. Qt's D-Bus thread, a static object, may
  // still dispatch a late bus message while static objects are destroyed (after a failed
  // call), and then prints warnings after our one line: the process ends here instead.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
