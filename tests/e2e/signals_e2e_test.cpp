// The built tool against signals, in a pseudo-terminal that reads what the
// tool writes or has stopped reading it (a stalled connection), and against
// targets made read-only, removed or replaced while it runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "editor_model.h"
#include "endings.h"
#include "keys.h"
#include "messages.h"
#include "pty_run.h"
#include "target_layout.h"
#include "tmux_run.h"

using namespace e2e;

namespace {

// The editor's first screen has come: its last legend line.
const std::string editor_shown = "Write colors to vok.exe";
const std::string key_f10 = oracle::xterm_bytes(oracle::Key::f10);
const std::string key_down = oracle::xterm_bytes(oracle::Key::down);
const std::string key_esc = oracle::xterm_bytes(oracle::Key::esc);
// The terminal is handed back with the cursor shown.
const std::string cursor_shown = "\x1b[?25h";

bool lock_is_free(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    close(fd);
    return free;
}

std::string describe_status(int status) {
    char text[80];
    if (WIFEXITED(status)) {
        std::snprintf(text, sizeof text, "exit %d", WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        std::snprintf(text, sizeof text, "signal %d%s", WTERMSIG(status), WCOREDUMP(status) ? " (core)" : "");
    } else {
        std::snprintf(text, sizeof text, "status %#x", static_cast<unsigned>(status));
    }
    return text;
}

// Ended by `signal` itself, as the shell then reports 128 + n.
::testing::AssertionResult ended_by(const std::optional<int>& status, int signal) {
    if (!status) return ::testing::AssertionFailure() << "still running";
    if (WIFSIGNALED(*status) && WTERMSIG(*status) == signal) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << describe_status(*status) << ", not signal " << signal;
}

::testing::AssertionResult exited_with(const std::optional<int>& status, int code) {
    if (!status) return ::testing::AssertionFailure() << "still running";
    if (WIFEXITED(*status) && WEXITSTATUS(*status) == code) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << describe_status(*status) << ", not exit " << code;
}

// Full for a while: the kernel moving bytes along can look full for a moment.
bool stays_full(const PtyRun& run) {
    for (int check = 0; check < 20; ++check) {
        if (!run.output_full()) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Writes full screens until the terminal takes no more: resizes repaint it
// all. Then one more, so that the tool is left with output it cannot write.
::testing::AssertionResult stall(PtyRun& run) {
    for (int round = 0; round < 400; ++round) {
        run.resize(round % 2 == 0 ? 81 : 80, 25);
        for (int wait = 0; wait < 50 && !run.output_full(); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (run.output_full()) {
            run.resize(round % 2 == 0 ? 80 : 81, 25);
            if (stays_full(run)) return ::testing::AssertionSuccess();
        }
    }
    return ::testing::AssertionFailure() << "the terminal's output never filled";
}

std::uint64_t now_ms() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// ---------------------------------------------------------------- signals

struct SignalRun {
    oracle::Ending ending;
    bool stalled;  // the terminal has stopped reading
};

void PrintTo(const SignalRun& r, std::ostream* os) { *os << r.ending.name << (r.stalled ? ", stalled" : ""); }

// The signals of the table of endings that leave the tool a chance to clean
// up, on a terminal that reads and on one that does not.
std::vector<SignalRun> signal_runs() {
    std::vector<SignalRun> runs;
    for (const oracle::Ending& e : oracle::endings()) {
        const bool signal = e.kind == oracle::EndingKind::signal || e.kind == oracle::EndingKind::fault;
        if (!signal || !e.restores_modes) continue;
        runs.push_back({e, false});
        runs.push_back({e, true});
    }
    return runs;
}

class EverySignal : public ::testing::TestWithParam<SignalRun> {};

// Whatever the terminal does, the run ends at once by the signal: the
// target untouched and unlocked, the terminal in the modes it was found in,
// and the cursor shown again once it reads.
TEST_P(EverySignal, EndsTheRunAtOnceAndHandsTheTerminalBack) {
    const SignalRun& c = GetParam();
    TempDir dir;
    const std::string target = dir.file("vok.exe");
    write_bytes(target, sample_target());
    PtyRun run(dir.path());
    ASSERT_TRUE(run.read_until(editor_shown, patience)) << run.output().size() << " bytes";
    run.type(key_down);
    // Taken before the signal: a key still on its way when the modes are
    // handed back would be echoed after the hand-back.
    ASSERT_TRUE(run.read_until("27*", patience)) << "Down on field 0 not shown";
    if (c.stalled) {
        ASSERT_TRUE(stall(run));
    }

    const std::uint64_t sent = now_ms();
    ASSERT_EQ(kill(run.pid(), c.ending.signal), 0);
    const std::optional<int> status = run.wait_status(patience);
    const std::uint64_t took = now_ms() - sent;
    ASSERT_TRUE(ended_by(status, c.ending.signal));
    EXPECT_EQ(128 + WTERMSIG(*status), c.ending.status);
    const bool fault = c.ending.kind == oracle::EndingKind::fault;
    if (!fault) {
        EXPECT_FALSE(WCOREDUMP(*status)) << "a clean end dumps no core";
    }
    EXPECT_LT(took, 1000u) << "ms from the signal to the end";
    EXPECT_TRUE(same_modes(run.modes_now(), run.modes_before()))
        << describe_modes(run.modes_now()) << " after, " << describe_modes(run.modes_before()) << " before";
    EXPECT_EQ(read_bytes(target), sample_target());
    EXPECT_TRUE(lock_is_free(target));

    // What was given up is gone; the hand-back comes last.
    run.read_rest(100);
    const std::string& out = run.output();
    EXPECT_NE(out.rfind(cursor_shown), std::string::npos) << "the cursor is not shown again";
    const std::size_t mouse_on = out.rfind("\x1b[?1000h");
    EXPECT_NE(mouse_on, std::string::npos) << "the terminal was never asked for mouse reports";
    EXPECT_NE(out.find("\x1b[?1000l", mouse_on), std::string::npos) << "mouse reports left on";
    if (c.ending.hands_back) {
        EXPECT_EQ(out.rfind(cursor_shown), out.size() - cursor_shown.size()) << "the hand-back is not the last";
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, EverySignal, ::testing::ValuesIn(signal_runs()),
                         [](const ::testing::TestParamInfo<SignalRun>& p) {
                             return std::string(p.param.ending.name) +
                                    (p.param.stalled ? "WhileTheTerminalDoesNotRead" : "");
                         });

class EndingWhileStalled : public ::testing::TestWithParam<int> {};

// The lock is gone with the run: another run opens the target at once.
TEST_P(EndingWhileStalled, LeavesTheTargetToTheNextRunAtOnce) {
    TempDir dir;
    write_bytes(dir.file("vok.exe"), sample_target());
    {
        PtyRun run(dir.path());
        ASSERT_TRUE(run.read_until(editor_shown, patience));
        ASSERT_TRUE(stall(run));
        ASSERT_EQ(kill(run.pid(), GetParam()), 0);
        ASSERT_TRUE(ended_by(run.wait_status(2000), GetParam()));
    }
    PtyRun next(dir.path());
    ASSERT_TRUE(next.read_until(editor_shown, patience)) << "not the editor: " << next.output().substr(0, 200);
    next.type(key_esc);
    EXPECT_TRUE(exited_with(next.wait_status(patience), 0));
    EXPECT_EQ(read_bytes(dir.file("vok.exe")), sample_target());
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingWhileStalled, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return p.param == SIGTERM ? "SIGTERM" : p.param == SIGHUP ? "SIGHUP" : "SIGINT";
                         });

// The signals of the table of endings that a background run can be sent
// (all that leave the tool a chance to clean up, faults among them).
std::vector<oracle::Ending> background_endings() {
    std::vector<oracle::Ending> runs;
    for (const oracle::Ending& e : oracle::endings()) {
        const bool signal = e.kind == oracle::EndingKind::signal || e.kind == oracle::EndingKind::fault;
        if (signal && e.restores_modes) runs.push_back(e);
    }
    return runs;
}

class BackgroundJob : public ::testing::TestWithParam<oracle::Ending> {};

// A job started in the background is stopped by the terminal as soon as it
// asks for raw mode, and `kill -ALRM %1; kill -CONT %1` sends the signal,
// then continues it. The run must end by the signal then, whichever it is,
// not stop again on a terminal that is the shell's: nothing written to it,
// its modes as the shell keeps them.
TEST_P(BackgroundJob, EndsByTheSignalWithoutTouchingTheShellsTerminal) {
    const oracle::Ending& e = GetParam();
    TempDir dir;
    const std::string target = dir.file("vok.exe");
    write_bytes(target, sample_target());
    PtyOptions options;
    options.background = true;
    PtyRun run(dir.path(), options);
    const std::string stat_path = "/proc/" + std::to_string(run.pid()) + "/stat";
    const auto stopped = [&] {
        std::FILE* f = std::fopen(stat_path.c_str(), "r");
        if (f == nullptr) return false;
        char line[512] = {};
        const bool read = std::fgets(line, sizeof line, f) != nullptr;
        std::fclose(f);
        const char* close = std::strrchr(line, ')');
        return read && close != nullptr && close[1] == ' ' && close[2] == 'T';
    };
    const std::uint64_t start = now_ms();
    while (!stopped() && now_ms() - start < static_cast<std::uint64_t>(patience)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(stopped()) << "the job did not stop for the terminal";

    // A line typed at the shell meanwhile stays the shell's: waited for
    // until its echo shows that the terminal holds it.
    const std::string typed = "typed ahead\n";
    const std::string echo = "typed ahead\r\n";
    run.type(typed);
    ASSERT_TRUE(run.read_until(echo, patience));
    const std::uint64_t sent = now_ms();
    for (const int signal : {e.signal, SIGCONT}) ASSERT_EQ(kill(run.pid(), signal), 0);
    const std::optional<int> status = run.wait_status(patience);
    EXPECT_LT(now_ms() - sent, 1000u) << "ms from the signal to the end";
    ASSERT_TRUE(ended_by(status, e.signal));
    EXPECT_EQ(128 + WTERMSIG(*status), e.status);
    EXPECT_TRUE(same_modes(run.modes_now(), run.modes_before()));
    EXPECT_EQ(run.waiting_input(), static_cast<int>(typed.size())) << "the shell's input discarded";
    run.read_rest(50);
    EXPECT_EQ(run.output(), echo) << "written to a terminal the job did not have";
    EXPECT_EQ(read_bytes(target), sample_target());
    EXPECT_TRUE(lock_is_free(target));
}

INSTANTIATE_TEST_SUITE_P(Signals, BackgroundJob, ::testing::ValuesIn(background_endings()),
                         [](const ::testing::TestParamInfo<oracle::Ending>& p) { return std::string(p.param.name); });

// One notch of the wheel down, in the SGR form, at row 20, column 40.
const std::string wheel_report = "\x1b[<65;41;21M";

class ReportsQueuedAtTheEnd : public ::testing::TestWithParam<oracle::Ending> {};

// F3 followed by a hundred wheel reports, typed at once: the run ends at
// F3, and nothing of what came after it, whole or cut, is left in the
// terminal's input for the shell to read. The same for F10 and a signal
// sent while the reports are still coming in.
TEST_P(ReportsQueuedAtTheEnd, LeaveNothingForTheShell) {
    const oracle::Ending& e = GetParam();
    TempDir dir;
    const std::string target = dir.file("vok.exe");
    write_bytes(target, sample_target());
    PtyRun run(dir.path());
    ASSERT_TRUE(run.read_until(editor_shown, patience));
    ASSERT_NE(run.output().find("\x1b[?1000h"), std::string::npos) << "the terminal was never asked for mouse reports";
    std::string reports;
    for (int i = 0; i < 100; ++i) reports += wheel_report;
    if (e.kind == oracle::EndingKind::key) {
        run.type(oracle::xterm_bytes(e.key) + reports);
    } else {
        run.type(reports);
        ASSERT_EQ(kill(run.pid(), e.signal), 0);
    }
    const std::optional<int> status = run.wait_status(patience);
    if (e.kind == oracle::EndingKind::key) {
        EXPECT_TRUE(exited_with(status, e.status));
    } else {
        EXPECT_TRUE(ended_by(status, e.signal));
    }
    EXPECT_EQ(run.waiting_input(), 0) << "bytes left for the shell";
    run.read_rest(50);
    EXPECT_NE(run.output().rfind("\x1b[?1000l"), std::string::npos) << "mouse reports left on";
}

INSTANTIATE_TEST_SUITE_P(Endings, ReportsQueuedAtTheEnd,
                         ::testing::Values(oracle::ending("F3"), oracle::ending("F10"), oracle::ending("SIGTERM")),
                         [](const ::testing::TestParamInfo<oracle::Ending>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------- targets

// chmod 444 is MS-DOS's read-only attribute: refused whoever runs the tool
// (the suite runs as root too, where the open alone would succeed).
TEST(ReadOnlyTarget, IsNotFoundAndStaysUntouched) {
    for (const mode_t mode : {0444, 0555, 0400}) {
        TempDir dir;
        const std::string target = dir.file("vok.exe");
        write_bytes(target, sample_target());
        ASSERT_EQ(chmod(target.c_str(), mode), 0);
        PtyRun run(dir.path());
        EXPECT_TRUE(run.read_until(oracle::messages::cannot_find, patience)) << std::oct << mode;
        EXPECT_TRUE(exited_with(run.wait_status(patience), 1)) << std::oct << mode;
        EXPECT_EQ(read_bytes(target), sample_target()) << std::oct << mode;
        struct stat st;
        ASSERT_EQ(stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_TRUE(same_modes(run.modes_now(), run.modes_before()));
    }
}

struct TargetChange {
    const char* name;
    // Run in the directory while the tool edits: vok.exe (or what stands
    // for it) and other.exe, another file of the same length, are there.
    void (*change)(const std::string& dir);
    bool edits;  // F10 still writes, into the file the name stands for
};

std::string in(const std::string& dir, const char* name) { return dir + "/" + name; }

class ChangedTarget : public ::testing::TestWithParam<TargetChange> {};

TEST_P(ChangedTarget, F10WritesOnlyIntoTheFileTheNameStillStandsFor) {
    const TargetChange& c = GetParam();
    TempDir dir;
    const std::vector<std::uint8_t> sample = sample_target();
    std::vector<std::uint8_t> other = sample;
    other[0] = 'O';
    write_bytes(dir.file("other.exe"), other);
    const std::string name = c.name;
    if (name == "SymbolicLink") {
        write_bytes(dir.file("real.exe"), sample);
        ASSERT_EQ(symlink("real.exe", dir.file("vok.exe").c_str()), 0);
    } else {
        write_bytes(dir.file("vok.exe"), sample);
    }
    if (name.rfind("HardLink", 0) == 0) {
        ASSERT_EQ(link(dir.file("vok.exe").c_str(), dir.file("linked.exe").c_str()), 0);
    }

    PtyRun run(dir.path());
    ASSERT_TRUE(run.read_until(editor_shown, patience));
    c.change(dir.path());
    run.type(key_down);
    run.type(key_f10);
    const std::optional<int> status = run.wait_status(patience);
    run.read_rest(50);

    // Down on the first field, then F10, in the colour set.
    oracle::EditorModel model(sample, oracle::color_set);
    model.press(oracle::Key::down);
    model.press(oracle::Key::f10);
    const std::vector<std::uint8_t> written = model.written();
    std::vector<std::string> edited;
    for (const char* file : {"vok.exe", "away.exe", "other.exe", "real.exe", "linked.exe"}) {
        struct stat st;
        if (lstat(dir.file(file).c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
        const std::vector<std::uint8_t> bytes = read_bytes(dir.file(file));
        if (bytes == sample || bytes == other) continue;
        EXPECT_EQ(bytes, written) << file << " is neither as it was nor as F10 writes it";
        edited.push_back(file);
    }
    if (c.edits) {
        EXPECT_TRUE(exited_with(status, 0));
        EXPECT_FALSE(edited.empty()) << "nothing was written";
    } else {
        EXPECT_TRUE(exited_with(status, 1));
        EXPECT_NE(run.output().find(oracle::messages::cannot_write), std::string::npos);
        EXPECT_TRUE(edited.empty()) << edited[0] << " was written";
    }
    EXPECT_TRUE(same_modes(run.modes_now(), run.modes_before()));
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ChangedTarget,
    ::testing::Values(
        TargetChange{"Removed", [](const std::string& d) { unlink(in(d, "vok.exe").c_str()); }, false},
        TargetChange{"RenamedAway",
                     [](const std::string& d) { rename(in(d, "vok.exe").c_str(), in(d, "away.exe").c_str()); },
                     false},
        TargetChange{"RenamedOver",
                     [](const std::string& d) { rename(in(d, "other.exe").c_str(), in(d, "vok.exe").c_str()); },
                     false},
        TargetChange{"HardLink", [](const std::string&) {}, true},
        TargetChange{"HardLinkRemoved", [](const std::string& d) { unlink(in(d, "linked.exe").c_str()); }, true},
        TargetChange{"SymbolicLink", [](const std::string&) {}, true}),
    [](const ::testing::TestParamInfo<TargetChange>& p) { return std::string(p.param.name); });

}  // namespace
