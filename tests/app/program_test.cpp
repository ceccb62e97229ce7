// SPDX-License-Identifier: GPL-2.0-or-later
// The program's end by a signal, as a kill or the end of a desktop session ends it: the
// settings and the window's layout are on disk afterwards.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/fileops.h"
#include "tests/cli/clichild.h"
#include "tests/support/tempdir.h"

namespace nsk {
namespace {

using namespace std::chrono_literals;

TEST(Program, AnEndSignalSavesTheSettingsAndTheLayout) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    test::TTempDir home;
    // A layout and a setting from an earlier session, as the program wrote them.
    std::ofstream(home.File("registry.reg"))
        << "REGEDIT4\n\n"
           "[HKEY_CURRENT_USER\\Software\\NetSkimbler\\MainWindow]\n"
           "\"Width\"=dword:00000320\n"
           "\"Height\"=dword:00000200\n\n"
           "[HKEY_CURRENT_USER\\Software\\NetSkimbler\\Options]\n"
           "\"ShutAfter\"=dword:00000001\n";
    test::TCliChild program({NSK_APP_PATH},
                            {"NETSKIMBLER_HOME=" + home.Path(), "QT_QPA_PLATFORM=offscreen"},
                            home.Path());
    // The signal may come at any time once the program runs: it waits blocked until the
    // window's thread takes it.
    std::this_thread::sleep_for(500ms);
    program.Signal(signal);
    const auto status = program.Wait(20s);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    EXPECT_EQ(*status, 0) << program.Err();

    const std::string saved = ReadWholeFile(home.File("registry.reg")).value_or("");
    EXPECT_NE(saved.find("\"Width\"=dword:00000320"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"ToolBarButtons\"="), std::string::npos) << "the layout is written";
    EXPECT_NE(saved.find("\"ShutAfter\"=dword:00000001"), std::string::npos);
    EXPECT_NE(saved.find("\"CurListFile\"="), std::string::npos) << "the options are written";
  }
}

}  // namespace
}  // namespace nsk
