// The built tool in a window of GNU screen, itself in tmux: screen passes
// COLORTERM=truecolor on from outside but shows no 24-bit colour, and holds
// a lone Esc back while a program takes mouse reports.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/suite.h"
#include "tmux_run.h"

using namespace e2e;

namespace {

TEST(GnuScreen, ColoursFromTheEntryNoMouseAndEscQuits) {
    if (std::system("command -v screen >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs screen (Debian package)";
    TempDir dir;
    write_bytes(dir.file("vok.exe"), sample_target());
    const std::string sockets = dir.file(".screens");
    ASSERT_EQ(mkdir(sockets.c_str(), 0700), 0);
    // The window goes with the terminal: a screen left detached would keep
    // the tool running after the test.
    std::ofstream(dir.file(".screenrc")) << "autodetach off\nstartup_message off\n";
    const std::string inner = shell_quote(tool_path()) + "; echo $? > .tool-rc.tmp; mv .tool-rc.tmp .tool-rc";
    const std::string script = dir.file(".in-screen");
    std::ofstream(script) << "#!/bin/sh\nexec screen -q -c " << shell_quote(dir.file(".screenrc"))
                          << " -T screen-256color sh -c " << shell_quote(inner) << "\n";
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);

    RunOptions options;
    options.colorterm = "truecolor";  // as the terminal outside exports it
    options.extra = "SCREENDIR=" + shell_quote(sockets);
    options.tool = script;
    TmuxRun run(dir.path(), options);
    // 256 colours, as TERM=screen-256color says, not the 24-bit colours
    // that screen would drop.
    EXPECT_TRUE(shows(run, expected::editor_screen(expected::color_defaults, 0), Mode::xterm256));
    // Screen passes a program's mouse modes on to the terminal outside.
    EXPECT_FALSE(run.mouse_flags().any);
    run.keys({"Escape"});
    EXPECT_EQ(run.wait_exit(patience), 0);
    EXPECT_EQ(slurp(dir.file(".tool-rc")), "0\n");
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), sample_target());
}

// tmux sets TMUX, not STY, and shows 24-bit colour and reports the mouse:
// there COLORTERM and the entry's kmous count as anywhere.
TEST(GnuScreen, InTmuxAloneNothingChanges) {
    TempDir dir;
    write_bytes(dir.file("vok.exe"), sample_target());
    RunOptions options;
    options.colorterm = "truecolor";
    options.extra = "TMUX=" + shell_quote(dir.file(".tmux-socket") + ",1,0");
    TmuxRun run(dir.path(), options);
    EXPECT_TRUE(shows(run, expected::editor_screen(expected::color_defaults, 0), Mode::truecolor));
    EXPECT_TRUE(run.wait_until([&] { return run.mouse_flags().any; }, patience));
    run.keys({"Escape"});
    EXPECT_EQ(run.wait_exit(patience), 0);
}

}  // namespace
