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
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "pc/posix/tty.h"

namespace {

using namespace pc::posix;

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

bool same_modes(const termios& now, const termios& found) {
    return now.c_lflag == found.c_lflag && now.c_iflag == found.c_iflag && now.c_oflag == found.c_oflag &&
           now.c_cflag == found.c_cflag && std::memcmp(now.c_cc, found.c_cc, sizeof now.c_cc) == 0;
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
[[noreturn]] void shell(int master, int slave) {
    close(master);
    signal(SIGHUP, SIG_IGN);
    CHECK(setsid() >= 0);
    CHECK(ioctl(slave, TIOCSCTTY, 0) == 0);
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
    termios found{};
    CHECK(tcgetattr(slave, &found) == 0);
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

// Reads the master side until `marker` shows.
bool await_marker(int master, const char* marker, std::string& seen) {
    for (;;) {
        if (seen.find(marker) != std::string::npos) {
            seen.erase(0, seen.find(marker) + std::strlen(marker));
            return true;
        }
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 20000) <= 0) return false;
        char buffer[256];
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) return false;
        seen.append(buffer, static_cast<std::size_t>(n));
    }
}

void send(int master, const char* bytes, std::size_t size) {
    ASSERT_EQ(write(master, bytes, size), static_cast<ssize_t>(size));
}

int wait_child(pid_t pid) {
    // Bounded: a broken child must fail the test, not hang it.
    for (int i = 0; i < 3000; ++i) {
        int status = 0;
        const pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid) return status;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    return -1;
}

TEST(Tty, OnAPseudoTerminal) {
    int master = -1, slave = -1;
    winsize size{};
    size.ws_col = 100;
    size.ws_row = 30;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) shell(master, slave);
    close(slave);

    std::string seen;
    ASSERT_TRUE(await_marker(master, "<ready-input>", seen));
    send(master, "ab\r\x13", 4);
    ASSERT_TRUE(await_marker(master, "<ready-interrupt>", seen));
    send(master, "\x03", 1);
    ASSERT_TRUE(await_marker(master, "<ready-resize>", seen));
    size.ws_col = 120;
    size.ws_row = 40;
    ASSERT_EQ(ioctl(master, TIOCSWINSZ, &size), 0);
    ASSERT_TRUE(await_marker(master, "<ready-hangup>", seen));
    close(master);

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
struct OnPty {
    int master = -1;
    int slave = -1;
    termios found{};
    OnPty() {
        if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) ADD_FAILURE() << "openpty";
        tcgetattr(slave, &found);
    }
    ~OnPty() {
        close(master);
        close(slave);
    }
    // Runs `job` as a session leader with this terminal as its controlling
    // one; gives its wait status.
    template <class Job>
    int run(Job job) {
        const pid_t pid = fork();
        if (pid == 0) {
            rlimit none{0, 0};
            setrlimit(RLIMIT_CORE, &none);
            CHECK(setsid() >= 0);
            CHECK(ioctl(slave, TIOCSCTTY, 0) == 0);
            close(master);
            job();
            _exit(0);
        }
        return wait_child(pid);
    }
    bool restored() const {
        termios now{};
        tcgetattr(slave, &now);
        return same_modes(now, found);
    }
};

// Handled from the first wait on, held until then: one sent before is
// neither lost nor let loose on a raw terminal.
TEST(Tty, ALaterEndingSentBeforeTheFirstWaitIsReportedThere) {
    OnPty pty;
    const int status = pty.run([] {
        const char* reason = nullptr;
        CHECK(tty_open(reason));
        tty_raw();
        raise(SIGRTMIN + 1);
        const TtyWait w = wait_for(long_wait_ms);
        CHECK(w.event == TtyEvent::terminate && w.signal == SIGRTMIN + 1);
        tty_restore();
        tty_close();
        reraise(w.signal);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGRTMIN + 1);
    EXPECT_FALSE(WCOREDUMP(status));
    EXPECT_TRUE(pty.restored());
}

// The controls and SIGPIPE are held until the first wait too: one sent
// before it is reported there, in the order of a wait, and SIGPIPE is
// ignored as it always is.
TEST(Tty, ControlsSentBeforeTheFirstWaitAreReportedThere) {
    OnPty pty;
    const int status = pty.run([] {
        const char* reason = nullptr;
        CHECK(tty_open(reason));
        tty_raw();
        raise(SIGPIPE);
        raise(SIGWINCH);
        raise(SIGTSTP);
        CHECK(wait_for(long_wait_ms).event == TtyEvent::suspend);
        CHECK(wait_for(long_wait_ms).event == TtyEvent::resize);
        CHECK(wait_for(20).event == TtyEvent::timeout);
        tty_restore();
        tty_close();
        _exit(7);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_TRUE(pty.restored());
}

// A run that ends before any wait (the target cannot be found): a control
// or SIGPIPE held meanwhile neither stops nor ends the process at close.
TEST(Tty, ControlsHeldAtCloseWithoutAWaitAreTakenAsEver) {
    OnPty pty;
    const int status = pty.run([] {
        const char* reason = nullptr;
        CHECK(tty_open(reason));
        tty_raw();
        raise(SIGTSTP);
        raise(SIGPIPE);
        tty_restore();
        tty_close();
        _exit(7);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_TRUE(pty.restored());
}

TEST(Tty, ALaterEndingHeldAtCloseEndsTheProcessWithTheTerminalRestored) {
    OnPty pty;
    const int status = pty.run([] {
        const char* reason = nullptr;
        CHECK(tty_open(reason));
        tty_raw();
        raise(SIGUSR2);
        tty_close();
        _exit(5);  // not reached
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGUSR2);
    EXPECT_TRUE(pty.restored());
}

// Real faults, not sent by kill: the handler hands the terminal back, and
// the fault ends the process as it would have.
TEST(Tty, AFaultRestoresTheModesAndEndsByItsSignal) {
    struct Fault {
        const char* name;
        int signal;
        void (*cause)();
    };
    const Fault faults[] = {
        {"trap", SIGILL, [] { __builtin_trap(); }},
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
        const int status = pty.run([&] {
            const char* reason = nullptr;
            CHECK(tty_open(reason));
            tty_set_fault_reset("<reset>", 7);
            tty_raw();
            f.cause();
        });
        EXPECT_TRUE(pty.restored()) << f.name;
        char seen[64] = {};
        const ssize_t n = read(pty.master, seen, sizeof seen - 1);
        EXPECT_TRUE(n > 0 && std::strstr(seen, "<reset>") != nullptr) << f.name;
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
