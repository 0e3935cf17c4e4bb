// The terminal layer on a pseudo-terminal. The process under test runs as a
// foreground job of a small "shell" process that owns the terminal,
// so that job control (Ctrl-C, Ctrl-Z, resize) works as it does for real.
// The test process plays the user at the master side. Every wait is driven
// by a marker or a signal, never by a guess at timing.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "pc/posix/tty.h"
#include "pty_run.h"

namespace {

using namespace pc::posix;
using e2e::Pty;
using e2e::same_modes;

#define CHECK(condition)                                                           \
    do {                                                                           \
        if (!(condition)) {                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, \
                         #condition);                                              \
            _exit(2);                                                              \
        }                                                                          \
    } while (0)

constexpr int long_wait_ms = 10000;

void say(const char* marker) { tty_write(marker, std::strlen(marker)); }

TtyWait wait_for(int timeout_ms) {
    std::uint8_t buffer[64];
    return tty_wait(buffer, sizeof buffer, timeout_ms);
}

void check_raw(int fd, const termios& found) {
    termios now{};
    CHECK(tcgetattr(fd, &now) == 0);
    CHECK((now.c_lflag & (ECHO | ICANON | IEXTEN)) == 0);
    CHECK((now.c_lflag & ISIG) != 0);
    CHECK((now.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP)) == 0);
    CHECK((now.c_cflag & CSIZE) == CS8);
    CHECK(now.c_cc[VMIN] == 1 && now.c_cc[VTIME] == 0);
    CHECK(now.c_oflag == found.c_oflag);
}

void check_restored(int fd, const termios& found) {
    termios now{};
    CHECK(tcgetattr(fd, &now) == 0);
    CHECK(same_modes(now, found));
}

// The job: everything the tool does with its terminal.
[[noreturn]] void job(int slave) {
    termios found{};
    CHECK(tcgetattr(slave, &found) == 0);
    const char* reason = nullptr;
    CHECK(tty_open(reason));
    int columns = 0, rows = 0;
    tty_size(columns, rows);
    CHECK(columns == 100 && rows == 30);

    tty_raw();
    check_raw(slave, found);
    tty_restore();
    check_restored(slave, found);
    tty_raw();

    // Bytes as typed: CR stays CR, Ctrl-S is a key.
    say("<ready-input>");
    std::string got;
    while (got.size() < 4) {
        std::uint8_t buffer[64];
        const TtyWait w = tty_wait(buffer, sizeof buffer, long_wait_ms);
        CHECK(w.event == TtyEvent::input);
        CHECK(w.count > 0 && w.count <= sizeof buffer);
        got.append(reinterpret_cast<const char*>(buffer), w.count);
    }
    CHECK(got == "ab\r\x13");
    CHECK(wait_for(20).event == TtyEvent::timeout);

    // Several signals at once: terminate, then suspend, then resize.
    raise(SIGWINCH);
    raise(SIGTSTP);
    raise(SIGTERM);
    TtyWait w = wait_for(long_wait_ms);
    CHECK(w.event == TtyEvent::terminate && w.signal == SIGTERM);
    CHECK(wait_for(long_wait_ms).event == TtyEvent::suspend);
    CHECK(wait_for(long_wait_ms).event == TtyEvent::resize);
    CHECK(wait_for(20).event == TtyEvent::timeout);
    // Continued after a stop it never saw (SIGSTOP), on modes a shell has
    // put back meanwhile: raw again.
    tty_restore();
    raise(SIGCONT);
    CHECK(wait_for(long_wait_ms).event == TtyEvent::resize);
    check_raw(slave, found);

    // Ctrl-C typed on the terminal.
    say("<ready-interrupt>");
    w = wait_for(long_wait_ms);
    CHECK(w.event == TtyEvent::terminate && w.signal == SIGINT);

    // The terminal resized.
    say("<ready-resize>");
    CHECK(wait_for(long_wait_ms).event == TtyEvent::resize);
    tty_size(columns, rows);
    CHECK(columns == 120 && rows == 40);

    // Ctrl-Z: stopped with the terminal restored, raw again after SIGCONT.
    tty_suspend();
    check_raw(slave, found);
    const TtyEvent after = wait_for(20).event;
    CHECK(after == TtyEvent::timeout || after == TtyEvent::resize);

    // Hangup: reported, and again at once, without spinning.
    say("<ready-hangup>");
    bool gone = false;
    for (int i = 0; i < 5 && !gone; ++i) {
        w = wait_for(long_wait_ms);
        CHECK(w.event != TtyEvent::timeout && w.event != TtyEvent::input);
        CHECK(w.event != TtyEvent::terminate || w.signal == SIGHUP);
        gone = w.event == TtyEvent::hangup;
    }
    CHECK(gone);
    const std::uint64_t start = now_ms();
    CHECK(wait_for(long_wait_ms).event == TtyEvent::hangup);
    CHECK(now_ms() - start < 1000);
    say("lost");  // must not block or fail loudly
    tty_restore();
    tty_close();
    reraise(SIGTERM);
}

// The shell: owns the terminal, starts the job in the foreground, resumes it
// after Ctrl-Z, and tells how it ended.
[[noreturn]] void shell() {
    const int slave = STDIN_FILENO;
    signal(SIGHUP, SIG_IGN);
    // Before the job starts: once it runs, it may have made them raw.
    termios found{};
    CHECK(tcgetattr(slave, &found) == 0);
    const pid_t pid = fork();
    CHECK(pid >= 0);
    if (pid == 0) {
        sigset_t ttou;
        sigemptyset(&ttou);
        sigaddset(&ttou, SIGTTOU);
        sigprocmask(SIG_BLOCK, &ttou, nullptr);
        CHECK(setpgid(0, 0) == 0);
        CHECK(tcsetpgrp(slave, getpgrp()) == 0);
        sigprocmask(SIG_UNBLOCK, &ttou, nullptr);
        job(slave);
    }
    setpgid(pid, pid);
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WUNTRACED) < 0) {
            CHECK(errno == EINTR);
            continue;
        }
        if (WIFSTOPPED(status)) {
            CHECK(WSTOPSIG(status) == SIGTSTP);
            check_restored(slave, found);
            kill(pid, SIGCONT);
            continue;
        }
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) _exit(0);
        std::fprintf(stderr, "job ended with status %#x\n", static_cast<unsigned>(status));
        _exit(3);
    }
}

// Bounded: a broken child must fail the test, not hang it.
int wait_child(pid_t pid) { return e2e::reap(pid, 30000); }

TEST(Tty, OnAPseudoTerminal) {
    Pty pty(100, 30);
    const pid_t pid = pty.start(shell);

    // What the job printed tells which of its checks failed.
    ASSERT_TRUE(pty.read_until("<ready-input>", 20000)) << pty.output();
    pty.type("ab\r\x13");
    ASSERT_TRUE(pty.read_until("<ready-interrupt>", 20000)) << pty.output();
    pty.type("\x03");
    ASSERT_TRUE(pty.read_until("<ready-resize>", 20000)) << pty.output();
    pty.resize(120, 40);
    ASSERT_TRUE(pty.read_until("<ready-hangup>", 20000)) << pty.output();
    pty.hang_up();

    const int status = wait_child(pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Tty, NoControllingTerminal) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        CHECK(setsid() >= 0);
        const char* reason = nullptr;
        CHECK(!tty_open(reason));
        CHECK(reason != nullptr && std::strcmp(reason, "no terminal") == 0);
        _exit(0);
    }
    const int status = wait_child(pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Tty, ReraiseEndsByTheSignal) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Even when the signal was being ignored before.
        signal(SIGINT, SIG_IGN);
        reraise(SIGINT);
    }
    const int status = wait_child(pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGINT);
}

// A job of its own on a fresh pseudo-terminal, the test keeping the slave
// side to read the modes after the job has gone.
struct OnPty : Pty {
    // Runs `job` as a session leader with this terminal as its controlling
    // one; gives its wait status.
    template <class Job>
    int run(Job job) {
        return wait_child(start(job));
    }
};

void open_raw() {
    const char* reason = nullptr;
    CHECK(tty_open(reason));
    tty_raw();
}

// Signals sent before the first wait, each case ending by a signal (and
// without a core) or by an exit status of its own, the modes restored.
struct Held {
    const char* name;
    std::function<void()> job;
    int signal;  // 0: ends by exit_status
    int exit_status;
};

void PrintTo(const Held& h, std::ostream* os) { *os << h.name; }

// Opens the terminal, raw, raises `signal` before any wait and waits for
// it: reported there, it ends the process once the terminal is restored.
std::function<void()> ending_before_the_first_wait(int signal) {
    return [signal] {
        open_raw();
        raise(signal);
        const TtyWait w = wait_for(long_wait_ms);
        CHECK(w.event == TtyEvent::terminate && w.signal == signal);
        tty_restore();
        tty_close();
        reraise(w.signal);
    };
}

// A run that ends before any wait (the target cannot be found): a signal
// come meanwhile neither stops nor ends the process at close, which ends as
// the run says.
void signals_before_a_close_without_a_wait() {
    open_raw();
    for (const int s : {SIGTSTP, SIGPIPE, SIGWINCH, SIGCONT, SIGUSR2, SIGRTMIN}) raise(s);
    tty_restore();
    tty_close();
    _exit(7);
}

// Every ending is handled from open on, none held blocked: one sent before
// the first wait is reported there.
std::vector<Held> held_signals() {
    std::vector<Held> cases = {
        // One sent before the first wait is reported there, in the order of
        // a wait, and SIGPIPE is ignored as it always is.
        {"ControlsSentBeforeTheFirstWaitAreReportedThere",
         [] {
             open_raw();
             raise(SIGPIPE);
             raise(SIGWINCH);
             raise(SIGTSTP);
             CHECK(wait_for(long_wait_ms).event == TtyEvent::suspend);
             CHECK(wait_for(long_wait_ms).event == TtyEvent::resize);
             CHECK(wait_for(20).event == TtyEvent::timeout);
             tty_restore();
             tty_close();
             _exit(7);
         },
         0, 7},
        {"SignalsBeforeACloseWithoutAWaitLeaveTheEndToTheRun", signals_before_a_close_without_a_wait, 0, 7},
    };
    const struct {
        const char* name;
        int signal;
    } endings[] = {
        {"SIGINT", SIGINT},         {"SIGTERM", SIGTERM},     {"SIGHUP", SIGHUP},         {"SIGQUIT", SIGQUIT},
        {"SIGUSR1", SIGUSR1},       {"SIGUSR2", SIGUSR2},     {"SIGALRM", SIGALRM},       {"SIGVTALRM", SIGVTALRM},
        {"SIGPROF", SIGPROF},       {"SIGXCPU", SIGXCPU},     {"SIGXFSZ", SIGXFSZ},       {"SIGPWR", SIGPWR},
        {"SIGRTMIN", SIGRTMIN},     {"SIGRTMIN1", SIGRTMIN + 1}, {"SIGRTMAX", SIGRTMAX},
    };
    for (const auto& e : endings) {
        cases.push_back({e.name, ending_before_the_first_wait(e.signal), e.signal, 0});
    }
    return cases;
}

class HeldSignals : public ::testing::TestWithParam<Held> {};

TEST_P(HeldSignals, EndAsTheirCaseSaysWithTheTerminalRestored) {
    const Held& h = GetParam();
    OnPty pty;
    const int status = pty.run(h.job);
    if (h.signal != 0) {
        ASSERT_TRUE(WIFSIGNALED(status)) << status;
        EXPECT_EQ(WTERMSIG(status), h.signal);
        EXPECT_FALSE(WCOREDUMP(status));
    } else {
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), h.exit_status);
    }
    EXPECT_TRUE(pty.restored());
}

INSTANTIATE_TEST_SUITE_P(Tty, HeldSignals, ::testing::ValuesIn(held_signals()),
                         [](const ::testing::TestParamInfo<Held>& p) { return std::string(p.param.name); });

bool is_ours(int signal) {
    struct sigaction now {};
    sigaction(signal, nullptr, &now);
    return (now.sa_flags & SA_SIGINFO) != 0 ? now.sa_sigaction != nullptr
                                            : now.sa_handler != SIG_DFL && now.sa_handler != SIG_IGN;
}

bool blocked(int signal) {
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    return sigismember(&mask, signal) == 1;
}

void on_test_signal(int) {}

// From open to close every signal has the run's action and none is blocked,
// so none waits across a stop; at close each has the action found back.
TEST(Tty, ArmsEverySignalAtOpenAndPutsTheFoundActionsBackAtClose) {
    struct Row {
        int signal;
        void (*found)(int);  // what the process had before open
        bool ignored_while_open;
    };
    const Row rows[] = {
        {SIGINT, SIG_DFL, false},         {SIGHUP, SIG_IGN, false},   {SIGQUIT, SIG_DFL, false},
        {SIGUSR1, on_test_signal, false}, {SIGALRM, SIG_DFL, false},  {SIGXFSZ, SIG_IGN, false},
        {SIGRTMIN, SIG_DFL, false},       {SIGRTMAX, SIG_DFL, false}, {SIGSEGV, SIG_DFL, false},
        {SIGSYS, SIG_DFL, false},         {SIGTRAP, SIG_DFL, false},  {SIGTSTP, SIG_DFL, false},
        {SIGWINCH, SIG_DFL, false},       {SIGCONT, SIG_DFL, false},  {SIGPIPE, SIG_DFL, true},
    };
    OnPty pty;
    const int status = pty.run([&rows] {
        for (const Row& r : rows) signal(r.signal, r.found);
        const char* reason = nullptr;
        CHECK(tty_open(reason));
        for (const Row& r : rows) {
            struct sigaction now {};
            sigaction(r.signal, nullptr, &now);
            if (r.ignored_while_open) {
                CHECK(now.sa_handler == SIG_IGN);
            } else {
                CHECK(is_ours(r.signal));
                CHECK(now.sa_handler != r.found);
            }
            CHECK(!blocked(r.signal));
        }
        tty_close();
        for (const Row& r : rows) {
            struct sigaction now {};
            sigaction(r.signal, nullptr, &now);
            CHECK(now.sa_handler == r.found);
            CHECK(!blocked(r.signal));
        }
        _exit(7);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

// Wheel reports, the last one cut short, typed before the run ends.
const std::string reports = "\x1b[<65;10;10M\x1b[<65;10;10M\x1b[<6";

// Once the caller has turned the reports off, close leaves nothing of them
// for the shell; the restore alone (how the measure sees them) keeps them.
TEST(Tty, CloseDiscardsTheInputStillWaiting) {
    for (const bool close : {true, false}) {
        SCOPED_TRACE(close ? "close" : "restore alone");
        OnPty pty;
        pty.type(reports);
        const int status = pty.run([close] {
            open_raw();
            pollfd p{STDIN_FILENO, POLLIN, 0};
            CHECK(poll(&p, 1, long_wait_ms) == 1);
            tty_restore();
            if (close) tty_close();
            _exit(7);
        });
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_TRUE(pty.restored());
        if (close) {
            EXPECT_EQ(pty.waiting_input(), 0);
        } else {
            EXPECT_GT(pty.waiting_input(), 0);
        }
    }
}

// Real faults, not sent by kill: the handler hands the terminal back, and
// the fault ends the process as it would have.
TEST(Tty, AFaultRestoresTheModesAndEndsByItsSignal) {
    struct Fault {
        const char* name;
        int signal;
        void (*cause)();
    };
    // The trap is a breakpoint on some CPUs, an undefined instruction on others.
#if defined(__aarch64__) || defined(__riscv)
    constexpr int trap_signal = SIGTRAP;
#else
    constexpr int trap_signal = SIGILL;
#endif
    const Fault faults[] = {
        {"trap", trap_signal, [] { __builtin_trap(); }},
        {"write to a read-only page", SIGSEGV,
         [] {
             void* page = mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
             CHECK(page != MAP_FAILED);
             *static_cast<volatile char*>(page) = 1;
         }},
        {"abort", SIGABRT, [] { std::abort(); }},
    };
    for (const Fault& f : faults) {
        OnPty pty;
        pty.type(reports);
        const int status = pty.run([&] {
            const char* reason = nullptr;
            CHECK(tty_open(reason));
            tty_set_fault_reset("<reset>", 7);
            tty_raw();
            f.cause();
        });
        EXPECT_TRUE(pty.restored()) << f.name;
        pty.read_rest(0);
        EXPECT_NE(pty.output().find("<reset>"), std::string::npos) << f.name;
        EXPECT_EQ(pty.waiting_input(), 0) << f.name << ": input left for the shell";
#if defined(__SANITIZE_ADDRESS__)
        // The sanitizer's own handler reports a real segmentation fault, and
        // ends the process its way.
        if (f.signal == SIGSEGV) continue;
#endif
        ASSERT_TRUE(WIFSIGNALED(status)) << f.name << ": " << status;
        EXPECT_EQ(WTERMSIG(status), f.signal) << f.name;
    }
}

TEST(Tty, NowIsMonotonic) {
    const std::uint64_t a = now_ms();
    usleep(2000);
    EXPECT_GE(now_ms(), a + 1);
}

}  // namespace
