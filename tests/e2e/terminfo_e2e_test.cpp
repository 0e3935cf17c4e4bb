// The built tool and the terminfo entries it is given: which entries it
// drives and which it refuses, where it finds them, a damaged one, and the
// size an entry gives a terminal that reports none.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "pty_run.h"
#include "support/suite.h"
#include "support/terminal.h"
#include "terminfo_entries.h"
#include "tmux_run.h"

using namespace e2e;

namespace {

// Entries for the cases, compiled with tic into `directory`.
constexpr const char* entries_source =
    "vok-padded|ANSI cursor addressing with padding,\n"
    "\tcolors#8, cup=\\E[%i%p1%d;%p2%dH$<5>, civis=\\E[?25l, cnorm=\\E[?25h,\n"
    "vok-generic-ansi|a generic entry that addresses the cursor as ANSI does,\n"
    "\tgn, colors#256, cup=\\E[%i%p1%d;%p2%dH, civis=\\E[?25l, cnorm=\\E[?25h,\n"
    "vok-generic|a generic entry and nothing more,\n"
    "\tgn, colors#8,\n"
    "vok-arithmetic|ANSI cursor addressing counting from 1 by arithmetic,\n"
    "\tcolors#256, cup=\\E[%p1%{1}%+%d;%p2%{1}%+%dH, civis=\\E[?25l, cnorm=\\E[?25h,\n"
    "vok-swapped|the column before the row,\n"
    "\tcolors#8, cup=\\E[%i%p2%d;%p1%dH,\n"
    "vok-always-home|every move to the top left,\n"
    "\tcolors#8, cup=\\E[1;1H,\n"
    "vok-vt52-like|cursor addressing by characters,\n"
    "\tcolors#8, cup=\\EY%p1%' '%+%c%p2%' '%+%c,\n"
    "vok-empty-cup|cursor addressing that sends nothing,\n"
    "\tcolors#8, cup=,\n"
    "vok-hardcopy|paper,\n"
    "\thc, cup=\\E[%i%p1%d;%p2%dH,\n"
    "vok-80x25|a size of its own,\n"
    "\tcols#80, lines#25, colors#256, cup=\\E[%i%p1%d;%p2%dH, civis=\\E[?25l, cnorm=\\E[?25h,\n"
    "vok-60x20|a size too small,\n"
    "\tcols#60, lines#20, colors#256, cup=\\E[%i%p1%d;%p2%dH, civis=\\E[?25l, cnorm=\\E[?25h,\n";

std::string colour_entry(const std::string& name, bool colour) {
    return name + "|an entry of one place,\n\t" + (colour ? "colors#256, pairs#65536, " : "") +
           "cup=\\E[%i%p1%d;%p2%dH, civis=\\E[?25l, cnorm=\\E[?25h,\n";
}

bool tic(const std::string& directory, const std::string& source) {
    std::filesystem::create_directories(directory);
    const std::string file = directory + "/.source.ti";
    std::ofstream(file) << source;
    const std::string command =
        "tic -o " + shell_quote(directory) + " " + shell_quote(file) + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

class TerminfoEntries : public ::testing::Test {
protected:
    void SetUp() override {
        write_bytes(dir.file("vok.exe"), sample_target());
        ASSERT_TRUE(tic(entries(), entries_source)) << "tic could not compile the entries";
    }
    std::string entries() const { return dir.file(".entries"); }

    // The run ends at once with one line on standard error, status 1, and
    // the target never opened.
    void expect_refused(RunOptions options, const std::string& message) {
        forget_last_run();
        FileWatch watch(dir.path(), "vok.exe");
        options.stdin_from = ">.stdout 2>.stderr";
        TmuxRun run(dir.path(), options);
        EXPECT_EQ(run.wait_exit(patience), 1) << options.term;
        EXPECT_EQ(slurp(dir.file(".stderr")), "vokcolor: " + message + "\n");
        EXPECT_EQ(slurp(dir.file(".stdout")), "");
        EXPECT_EQ(watch.opens(), 0) << options.term;
        EXPECT_EQ(read_bytes(dir.file("vok.exe")), sample_target());
        EXPECT_EQ(run.stty_after(), run.stty_before());
    }

    // The editor's first screen in `mode`, then Esc.
    void expect_editor(const RunOptions& options, Mode mode) {
        forget_last_run();
        TmuxRun run(dir.path(), options);
        const expected::Screen want =
            mode == Mode::mono ? expected::editor_screen(expected::mono_defaults, 0)
                               : expected::editor_screen(expected::color_defaults, 0);
        const Capture c =
            run.wait_for([&](const Capture& s) { return differences(s, want, mode).empty(); }, patience);
        EXPECT_EQ(differences(c, want, mode), "") << options.term << " " << options.extra;
        run.keys({"Escape"});
        EXPECT_EQ(run.wait_exit(patience), 0);
    }

    // Each case is a run of its own in the one directory, its output too.
    void forget_last_run() {
        for (const char* name : {".stdout", ".stderr"}) {
            std::filesystem::remove(dir.file(name));
        }
    }

    TempDir dir;
};

TEST_F(TerminfoEntries, AnsiCursorAddressingIsDriven) {
    RunOptions options;
    options.extra = "TERMINFO=" + shell_quote(entries());
    options.term = "vok-padded";
    expect_editor(options, Mode::ansi8);
    options.term = "vok-generic-ansi";
    expect_editor(options, Mode::xterm256);
    options.term = "vok-arithmetic";
    expect_editor(options, Mode::xterm256);
}

TEST_F(TerminfoEntries, OtherTerminalsAreRefused) {
    RunOptions options;
    options.extra = "TERMINFO=" + shell_quote(entries());
    // Without its entry a terminal is taken as ANSI, so such a case proves
    // nothing.
    std::string missing;
    for (const char* term : {"vok-swapped", "vok-always-home", "vok-vt52-like", "vok-empty-cup", "vok-hardcopy",
                             "vok-generic", "vt52", "adm3a", "dumb"}) {
        if (std::strncmp(term, "vok-", 4) != 0 &&
            !oracle::has_terminfo_entry(term, "-i PATH=/usr/bin:/bin " + options.extra)) {
            missing += (missing.empty() ? "" : ", ") + std::string(term);
            continue;
        }
        options.term = term;
        expect_refused(options, std::string("TERM=") + term + " does not take ANSI cursor addressing");
    }
    if (!missing.empty()) GTEST_SKIP() << oracle::no_terminfo_entry(missing);
}

// An entry in one place only, or in two with different colours: the first
// place that has it decides colour or monochrome.
TEST_F(TerminfoEntries, TerminfoThenHomeThenTerminfoDirsBeforeTheSystem) {
    const std::string terminfo = dir.file(".ti-env");
    const std::string home = dir.path();  // the run's HOME
    const std::string dirs_a = dir.file(".ti-dirs-a");
    const std::string dirs_b = dir.file(".ti-dirs-b");
    ASSERT_TRUE(tic(terminfo, colour_entry("vok-in-terminfo", true) + colour_entry("vok-shared", false)));
    ASSERT_TRUE(tic(home + "/.terminfo", colour_entry("vok-in-home", true) + colour_entry("vok-shared", true) +
                                             colour_entry("vok-home-over-dirs", true)));
    ASSERT_TRUE(tic(dirs_a, colour_entry("vok-in-dirs", false) + colour_entry("vok-dirs-first", true) +
                                colour_entry("vok-home-over-dirs", false)));
    ASSERT_TRUE(tic(dirs_b, colour_entry("vok-dirs-first", false) + colour_entry("xterm-256color", false)));
    struct Case {
        const char* term;
        std::string extra;
        Mode mode;
    };
    const std::string all = "TERMINFO=" + shell_quote(terminfo) + " TERMINFO_DIRS=" + shell_quote(dirs_a + ":" + dirs_b);
    const Case cases[] = {
        {"vok-in-terminfo", all, Mode::xterm256},
        {"vok-in-home", all, Mode::xterm256},
        {"vok-in-dirs", all, Mode::mono},
        {"vok-shared", all, Mode::mono},  // TERMINFO before $HOME/.terminfo
        {"vok-home-over-dirs", all, Mode::xterm256},
        {"vok-dirs-first", all, Mode::xterm256},  // the first of TERMINFO_DIRS
        // TERMINFO_DIRS before the system's entries; an empty part of it
        // stands for them.
        {"xterm-256color", "TERMINFO_DIRS=" + shell_quote(dirs_b), Mode::mono},
        {"xterm-256color", "TERMINFO_DIRS=" + shell_quote(":" + dirs_b), Mode::xterm256},
    };
    for (const Case& c : cases) {
        RunOptions options;
        options.term = c.term;
        options.extra = c.extra;
        expect_editor(options, c.mode);
    }
}

// 16-bit numbers in more than the 4096 bytes that once bounded such an
// entry, as newer systems ship them (xterm-16color): its 16 colours, and the
// mouse, reports asked for and a notch of the wheel taken as Down.
TEST_F(TerminfoEntries, ALongLegacyEntryGivesItsColoursAndTheMouse) {
    const std::string long_entries = dir.file(".ti-long");
    std::string source = "vok-long-legacy|16 colours and a mouse in a long entry,\n"
                         "\tcolors#16, cup=\\E[%i%p1%d;%p2%dH, civis=\\E[?25l, cnorm=\\E[?25h, kmous=\\E[<,\n";
    for (const char* name : {"is1", "is2", "is3", "rs1", "rs2", "rs3", "mc0", "mc4", "mc5", "pfkey", "pfloc", "pfx",
                             "pln", "iprog"}) {
        source += "\t" + std::string(name) + "=" + std::string(300, 'x') + ",\n";
    }
    ASSERT_TRUE(tic(long_entries, source)) << "tic could not compile the entry";
    const std::vector<std::uint8_t> entry = read_bytes(long_entries + "/v/vok-long-legacy");
    ASSERT_GT(entry.size(), 4096u);
    ASSERT_EQ(entry[0] | (entry[1] << 8), 0432) << "not the 16-bit format";

    RunOptions options;
    options.term = "vok-long-legacy";
    options.extra = "TERMINFO=" + shell_quote(long_entries);
    TmuxRun run(dir.path(), options);
    Model model;
    run.wait_for_editor(patience);
    ASSERT_TRUE(shows(run, model, Mode::ansi16));
    ASSERT_TRUE(run.wait_until(
        [&] {
            const TmuxRun::MouseFlags flags = run.mouse_flags();
            return flags.any && flags.sgr;
        },
        patience))
        << "no mouse reports asked for";
    run.type("\x1b[<65;41;21M");  // the wheel turned down once, over the chart
    model.press("Down");
    ASSERT_TRUE(shows(run, model, Mode::ansi16)) << "after the wheel";
    press(run, model, {"F10"});
    EXPECT_EQ(run.wait_exit(patience), 0);
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), model.written());
}

// A damaged entry is no entry: the terminal is taken as one terminfo does
// not know, an ANSI terminal with 8 colours.
TEST_F(TerminfoEntries, ADamagedEntryIsAnUnknownTerminal) {
    const std::string damaged = dir.file(".ti-damaged");
    ASSERT_TRUE(tic(damaged, colour_entry("vok-damaged", false) + colour_entry("vok-cut", false)));
    {
        // Its header says there is more than the file holds.
        std::fstream f(damaged + "/v/vok-damaged", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(10);
        f.put('\xff').put('\x7f');
    }
    std::filesystem::resize_file(damaged + "/v/vok-cut", 20);
    for (const char* term : {"vok-damaged", "vok-cut"}) {
        RunOptions options;
        options.term = term;
        options.extra = "TERMINFO=" + shell_quote(damaged);
        expect_editor(options, Mode::ansi8);
    }
}

// ------------------------------------------------------------ a terminal of no size

// The tool on a pseudo-terminal of the test's own that reports 0 x 0, as a
// serial line does: what it writes until `enough` is in it (escape
// sequences left out), then Esc, and the exit status.
struct PtyResult {
    std::string text;
    int status = -1;
};

std::string without_sequences(const std::string& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            i += 2;
            while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7e)) ++i;
            continue;
        }
        if (bytes[i] == '\x1b') {
            ++i;
            continue;
        }
        out += bytes[i];
    }
    return out;
}

PtyResult run_without_size(const std::string& directory, const std::string& term, const std::string& terminfo,
                           const std::string& enough) {
    PtyResult result;
    PtyOptions options;
    options.term = term;
    options.environment = {"TERMINFO=" + terminfo, "HOME=" + directory};
    options.columns = 0;
    options.rows = 0;
    PtyRun run(directory, options);
    const auto shown = [&](const std::string& output) {
        return without_sequences(output).find(enough) != std::string::npos;
    };
    if (run.read_until(shown, patience)) run.type("\x1b");
    if (const std::optional<int> status = run.wait_status(patience)) {
        result.status = WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
    }
    run.read_rest(50);
    result.text = without_sequences(run.output());
    return result;
}

TEST_F(TerminfoEntries, ATerminalOfNoSizeTakesTheEntrysSize) {
    // 80 x 25 from the entry: the editor.
    PtyResult r = run_without_size(dir.path(), "vok-80x25", entries(), "Help screen");
    EXPECT_NE(r.text.find("Help screen"), std::string::npos) << r.text;
    EXPECT_EQ(r.status, 0);
    // 60 x 20 from the entry: too small, the notice.
    r = run_without_size(dir.path(), "vok-60x20", entries(), "needs a terminal");
    EXPECT_NE(r.text.find("needs a terminal"), std::string::npos) << r.text;
    EXPECT_EQ(r.text.find("Help screen"), std::string::npos) << r.text;
    EXPECT_EQ(r.status, 0);
    // No size in the entry, or no entry: 80 x 25.
    for (const char* term : {"vok-padded", "vokcolor-unknown-terminal"}) {
        r = run_without_size(dir.path(), term, entries(), "Help screen");
        EXPECT_NE(r.text.find("Help screen"), std::string::npos) << term << ": " << r.text;
        EXPECT_EQ(r.status, 0) << term;
    }
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), sample_target());
}

}  // namespace
