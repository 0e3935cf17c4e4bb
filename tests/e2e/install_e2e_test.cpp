// `make install` as a user gets it: the install rules run into a staging
// directory, then the installed tool and manual page are used from there.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "control/driver.h"
#include "control/target.h"
#include "messages.h"
#include "tmux_run.h"

using namespace e2e;

namespace {

const std::string prefix = "/opt/vokcolor-check";  // not the default, so PREFIX is seen to count

// The status stays -1 unless the command exited by itself, so a command killed by a signal cannot
// pass for a success.
struct Ran {
    int status = -1;
    std::string out;
    std::string err;
};

// The command goes to the shell as it stands, so callers must quote paths themselves. The
// redirections are appended at its end and would cover only the last part of a command list.
// Output is captured in a separate scratch directory, which keeps it out of the staged tree that a
// test lists.
Ran run_command(const std::string& command) {
    TempDir scratch;
    const std::string out = scratch.file("out");
    const std::string err = scratch.file("err");
    Ran ran;
    const int raw = std::system((command + " >" + shell_quote(out) + " 2>" + shell_quote(err)).c_str());
    ran.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    ran.out = slurp(out);
    ran.err = slurp(err);
    return ran;
}

// The shell's own lookup answers through its exit status, without running the program.
bool have_program(const std::string& name) {
    return run_command("command -v " + shell_quote(name)).status == 0;
}

// Runs of blanks and line breaks as single spaces, so that wording can be
// found wherever the formatter broke the lines.
std::string squeeze(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\n' || c == '\t';
        // Drops a blank at the start or after another blank, so "NAME", a line break and an indent
        // before "vokcolor" become "NAME vokcolor". A run of blanks at the end still leaves one
        // space.
        if (blank && (out.empty() || out.back() == ' ')) continue;
        out += blank ? ' ' : c;
    }
    return out;
}

struct Install : ::testing::Test {
    TempDir stage;
    std::string bin() const { return stage.path() + prefix + "/bin/vokcolor"; }
    std::string page() const { return stage.path() + prefix + "/share/man/man1/vokcolor.1"; }

    void SetUp() override {
        // DESTDIR is put in front of the prefix, so the tool lands in the stage directory followed
        // by /opt/vokcolor-check/bin, which is the path bin() builds.
        const Ran ran = run_command("DESTDIR=" + shell_quote(stage.path()) + " " + shell_quote(VOKCOLOR_CMAKE) + " --install " +
                                    shell_quote(VOKCOLOR_BUILD_DIR) + " --prefix " + shell_quote(prefix));
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // half-installed tree.
        ASSERT_EQ(ran.status, 0) << ran.out << ran.err;
    }
};

}  // namespace

TEST_F(Install, PutsTheToolAndItsPageUnderThePrefixAndNothingElse) {
    std::map<std::string, unsigned> installed;  // path below the stage -> permission bits
    for (const auto& entry : std::filesystem::recursive_directory_iterator(stage.path())) {
        // Only entries that are not directories are compared, so an additional empty directory
        // would go unnoticed.
        if (entry.is_directory()) continue;
        struct stat st;
        // lstat reports on a symbolic link itself, not on the file it points to.
        ASSERT_EQ(lstat(entry.path().c_str(), &st), 0);
        // Cutting off the stage path leaves keys that begin with the prefix. The mask also keeps
        // the set-user-ID, set-group-ID and sticky bits, so an unexpected one of these fails the
        // comparison.
        installed[entry.path().string().substr(stage.path().size())] = st.st_mode & 07777;
    }
    const std::map<std::string, unsigned> want = {
        {prefix + "/bin/vokcolor", 0755},
        {prefix + "/share/man/man1/vokcolor.1", 0644},
    };
    EXPECT_EQ(installed, want);
    EXPECT_EQ(slurp(page()), slurp(VOKCOLOR_MAN_SOURCE));
}

TEST_F(Install, TheInstalledToolEditsASampleTarget) {
    TempDir dir;
    write_bytes(dir.file("vok.exe"), sample_target());
    RunOptions options;
    // Runs the staged copy, so the test covers what the install rules put there.
    options.tool = bin();
    TmuxRun run(dir.path(), options);
    const expected::Screen want = expected::editor_screen(expected::color_defaults, 0);
    const Capture c = run.wait_for([&](const Capture& s) { return differences(s, want, Mode::xterm256).empty(); });
    EXPECT_EQ(differences(c, want, Mode::xterm256), "");

    run.keys({"Down", "F10"});  // Help screen: slot 5 of the colour set, 0x1A -> 0x1B
    EXPECT_EQ(run.wait_exit(), 0);
    auto bytes = sample_target();
    // The colour set begins 14 bytes into the block and its slots are two bytes wide, so slot 5 is
    // at 14 + 10 = 24. Only that one byte may differ from the sample.
    bytes[block_offset + 14 + 2 * 5] = 0x1B;
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), bytes);
}

TEST_F(Install, ManRendersTheInstalledPageWithoutWarnings) {
    // man-db formats with groff's nroff.
    if (!have_program("man") || !have_program("nroff"))
        GTEST_SKIP() << "rendering the page needs man and nroff (Debian: man-db groff-base)";
    // The fixed width and locale keep the rendering independent of the caller's settings. Warnings
    // come out on standard error, which must therefore stay empty.
    const Ran ran = run_command("env MANWIDTH=80 LANG=C.UTF-8 man --warnings=w -l " + shell_quote(page()));
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.err, "");
    const std::string text = squeeze(ran.out);
    // The synopsis entry runs straight into the next heading, which shows that the command is
    // listed without arguments. Version, offsets and messages are taken from constants, so a page
    // that falls behind them fails.
    const std::string wanted[] = {
        "VOKCOLOR(1)",
        "NAME vokcolor - set the screen colours of the vok text editor",
        "SYNOPSIS vokcolor DESCRIPTION",
        "KEYS",
        "FILES",
        "ENVIRONMENT",
        "EXIT STATUS",
        "EXAMPLES",
        std::string("vokcolor ") + VOKCOLOR_VERSION,
        "28 bytes at byte " + std::to_string(block_offset),
        std::to_string(block_offset + static_cast<long>(block_size)) + " bytes",
        oracle::messages::cannot_find,
        oracle::messages::in_use,
        oracle::messages::too_short,
        oracle::messages::cannot_read,
        oracle::messages::cannot_write,
        "vokcolor needs a terminal of at least 80 x 24",
        "scrollback",
        "130", "143", "129",
    };
    // A non-fatal check lets one run report every missing phrase.
    for (const std::string& w : wanted) EXPECT_NE(text.find(w), std::string::npos) << "missing: " << w;
}

struct Linter {
    const char* program;
    const char* arguments;
    const char* package;  // Debian's
};

// Googletest finds this by argument lookup and prints the program's name for the parameter in
// place of its raw bytes.
void PrintTo(const Linter& linter, std::ostream* out) { *out << linter.program; }

class ManPageLint : public ::testing::TestWithParam<Linter> {};

TEST_P(ManPageLint, FindsNothingToSay) {
    const Linter& linter = GetParam();
    if (!have_program(linter.program))
        GTEST_SKIP() << linter.program << " is not installed (Debian: " << linter.package << ")";
    const Ran ran = run_command(std::string(linter.program) + " " + linter.arguments + " " + shell_quote(VOKCOLOR_MAN_SOURCE));
    EXPECT_EQ(ran.status, 0);
    // Both streams are joined, so a complaint fails the test whichever one it is written to.
    EXPECT_EQ(ran.out + ran.err, "");
}

// The last argument names each case after its program. Googletest allows only letters, digits and
// underscores in such names, which a new linter's program name must respect.
INSTANTIATE_TEST_SUITE_P(Linters, ManPageLint,
                         ::testing::Values(Linter{"groff", "-man -ww -z", "groff-base"}, Linter{"mandoc", "-Tlint", "mandoc"}),
                         [](const ::testing::TestParamInfo<Linter>& linter) { return std::string(linter.param.program); });

TEST(ManPage, NamesTheProjectsVersion) {
    const std::string source = slurp(VOKCOLOR_MAN_SOURCE);
    // Only the first line is searched, so a version mentioned further down the page does not
    // count.
    const std::string title = source.substr(0, source.find('\n'));
    // The closing quote is part of the search, so a version that merely begins with the wanted one
    // does not match.
    EXPECT_NE(title.find(std::string("\"vokcolor ") + VOKCOLOR_VERSION + "\""), std::string::npos) << title;
}
