// The controlling terminal. Signal handlers only note the signal and wake
// the waits through a self-pipe; everything else happens in the main flow,
// but for a fault, whose handler hands the terminal back itself.
#include "pc/posix/tty.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include "pc/posix/raw_modes.h"

namespace pc::posix {

namespace {

// What a signal does to the run.
enum class Role : std::uint8_t {
    ends,     // ends the run as Esc does; its default action would end the process
    fault,    // the modes restored, then the process ends by it as it would have
    suspend,  // Ctrl-Z: tty_wait reports it, tty_suspend stops the process
    resize,   // tty_wait reports it
    resume,   // back from a stop: raw mode again, and tty_wait reports a resize
    ignored,  // SIGPIPE: a write to a terminal that has gone fails instead
};

struct SignalRow {
    int signal;
    Role role;
};

// Every signal the run handles, each armed at open and put back at close
// (SIGTSTP aside while the tool stops itself by it): held blocked or left at
// its default meanwhile, one sent while the terminal stops a background run
// would never be seen, or would end the process with the terminal raw.
// SIGKILL and SIGSTOP cannot be caught. The real-time signals end a process
// by default too: they follow the table's rows, as endings.
constexpr SignalRow signal_table[] = {
    {SIGINT, Role::ends},
    {SIGTERM, Role::ends},
    {SIGHUP, Role::ends},
    {SIGQUIT, Role::ends},
    {SIGUSR1, Role::ends},
    {SIGUSR2, Role::ends},
    {SIGALRM, Role::ends},
    {SIGVTALRM, Role::ends},
    {SIGPROF, Role::ends},
    {SIGXCPU, Role::ends},
    {SIGXFSZ, Role::ends},
#ifdef SIGPWR
    {SIGPWR, Role::ends},
#endif
#ifdef SIGSTKFLT
    {SIGSTKFLT, Role::ends},
#endif
#ifdef SIGPOLL
    {SIGPOLL, Role::ends},
#endif
#ifdef SIGLOST
    {SIGLOST, Role::ends},
#endif
    {SIGSEGV, Role::fault},
    {SIGBUS, Role::fault},
    {SIGILL, Role::fault},
    {SIGFPE, Role::fault},
    {SIGABRT, Role::fault},
    {SIGSYS, Role::fault},
    {SIGTRAP, Role::fault},
#ifdef SIGEMT
    {SIGEMT, Role::fault},
#endif
    {SIGTSTP, Role::suspend},
    {SIGWINCH, Role::resize},
    {SIGCONT, Role::resume},
    {SIGPIPE, Role::ignored},
};
constexpr int table_rows = sizeof signal_table / sizeof signal_table[0];
// Room for the real-time signals after the table's rows.
constexpr int realtime_room = 64;
constexpr int signal_places = table_rows + realtime_room;

// Where the run is, for the actions: a row has the tool's own action while
// `ours` says so, and the one found at open otherwise (SIGTSTP its default
// while stopping, so that raising it stops the process).
enum class Phase : std::uint8_t { closed, running, stopping };

bool ours(Role role, Phase phase) {
    return phase == Phase::running || (phase == Phase::stopping && role != Role::suspend);
}

// Calls f(place, signal, role) for each signal handled, place being its own
// index into the actions found.
template <class F>
void for_each_signal(F f) {
    for (int place = 0; place < table_rows; ++place) f(place, signal_table[place].signal, signal_table[place].role);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int s = SIGRTMIN; s <= SIGRTMAX && s - SIGRTMIN < realtime_room; ++s) f(table_rows + s - SIGRTMIN, s, Role::ends);
#endif
}

// Async-signal-safe: a fault's handler looks its own up.
int place_of(int signal) {
    int at = -1;
    for_each_signal([&](int place, int s, Role) {
        if (s == signal && at < 0) at = place;
    });
    return at;
}

// All the terminal's state, the handlers' part atomic.
struct Tty {
    int fd = -1;
    termios found_modes{};
    bool hung_up = false;
    int wake_pipe[2] = {-1, -1};
    std::atomic<int> wake_write_fd{-1};
    std::atomic<int> fault_fd{-1};  // the terminal, for a fault's handler
    char fault_reset[64]{};
    std::size_t fault_reset_size = 0;

    // Flags rather than only pipe bytes: a full pipe then loses nothing.
    // Ints, not bools: exchanging a byte needs libatomic on some CPUs
    // (riscv64), exchanging an int never does.
    std::atomic<int> suspend_raised{0};
    std::atomic<int> resize_raised{0};
    std::atomic<int> resume_raised{0};
    // The first signal that ended the run: once set, nothing waits on output.
    std::atomic<int> ending{0};
    // The same signal until tty_wait has reported it.
    std::atomic<int> unreported{0};
    // Set while the main flow changes modes in a way that waits for output.
    std::atomic<bool> draining{false};

    Phase phase = Phase::closed;
};
Tty tty;

// What the process had before open, to put back at close: the actions by
// place (a fault's handler passes real faults on to the one it found) and
// the signal stack.
struct Found {
    bool saved[signal_places];
    bool stack_installed;
    stack_t stack;
    struct sigaction actions[signal_places];
};
Found found;

// A stack of its own for a fault's handler: a stack overflow is a fault too.
char fault_stack[64 * 1024];

// A process outside the terminal's foreground group that touches it is
// stopped by SIGTTOU, again after every SIGCONT: a run started in the
// background and ended there (kill %1, timeout) would never end. Its modes
// are the shell's by then, so an ending leaves the terminal alone.
// Async-signal-safe.
bool terminal_is_ours(int fd) {
    return fd >= 0 && (tty.ending.load() == 0 || tcgetpgrp(fd) == getpgrp());
}

void wake() {
    const int fd = tty.wake_write_fd.load();
    if (fd >= 0) {
        const unsigned char byte = 1;
        if (write(fd, &byte, 1) < 0) {
            // Full or gone: the flag is set, and a full pipe wakes anyway.
        }
    }
}

void on_control(int signal) {
    const int saved_errno = errno;
    if (signal == SIGTSTP) tty.suspend_raised.store(1);
    if (signal == SIGWINCH) tty.resize_raised.store(1);
    if (signal == SIGCONT) tty.resume_raised.store(1);
    wake();
    errno = saved_errno;
}

void on_ending(int signal) {
    const int saved_errno = errno;
    int none = 0;
    tty.ending.compare_exchange_strong(none, signal);
    none = 0;
    tty.unreported.compare_exchange_strong(none, signal);
    // A mode change that waits for the terminal to take its output would
    // wait for ever on one that has stopped reading: what it has not taken
    // is given up, so the wait ends now, even should it only be about to
    // begin.
    const int fd = tty.fault_fd.load();
    if (tty.draining.load() && terminal_is_ours(fd)) tcflush(fd, TCOFLUSH);
    wake();
    errno = saved_errno;
}

void set_default(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// Kept for a handler that reports real faults (a sanitizer's, say); a fault
// sent by kill, or with no such handler, ends by the signal itself.
void on_fault(int signal, siginfo_t* info, void* context) {
    const int fd = tty.fault_fd.load();
    if (fd >= 0 && tcgetpgrp(fd) == getpgrp()) {
        tcsetattr(fd, TCSANOW, &tty.found_modes);
        // On a terminal that has stopped reading, the output it has not
        // taken gives way to the reset (no mouse reports left on, say).
        if (write(fd, tty.fault_reset, tty.fault_reset_size) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            tcflush(fd, TCOFLUSH);
            if (write(fd, tty.fault_reset, tty.fault_reset_size) < 0) {
                // Nobody reads it: the modes are what matters.
            }
        }
        // Mouse reports are off now: none still waiting reaches the shell.
        tcflush(fd, TCIFLUSH);
    }
    const int place = place_of(signal);
    const bool from_kernel = info != nullptr && info->si_code > 0;
    if (from_kernel && place >= 0 && found.saved[place]) {
        const struct sigaction& before = found.actions[place];
        if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) {
            before.sa_sigaction(signal, info, context);
        }
    }
    // Blocked while this runs: it ends the process as soon as the handler
    // returns, whether sent by kill or by the fault itself.
    set_default(signal);
    raise(signal);
}

struct sigaction action_for(Role role) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    switch (role) {
    case Role::ends:
        // Not restarted: a wait in the kernel ends too.
        action.sa_handler = on_ending;
        break;
    case Role::fault:
        action.sa_sigaction = on_fault;
        sigfillset(&action.sa_mask);
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        break;
    case Role::suspend:
    case Role::resize:
        action.sa_handler = on_control;
        action.sa_flags = SA_RESTART;
        break;
    case Role::resume:
        // Not restarted either: a mode change that the terminal stopped (a
        // background job's) would be made again, and stop the process again,
        // before an ending sent with the SIGCONT was seen.
        action.sa_handler = on_control;
        break;
    case Role::ignored: action.sa_handler = SIG_IGN; break;
    }
    return action;
}

// The one place that changes the actions: each signal gets the one it has
// in `to`, the action found at open kept once, and put back at close.
void arm(Phase to) {
    const Phase from = tty.phase;
    for_each_signal([from, to](int place, int signal, Role role) {
        const bool had = ours(role, from);
        const bool wanted = ours(role, to);
        if (had == wanted) return;
        if (wanted) {
            const struct sigaction action = action_for(role);
            if (from == Phase::closed) {
                found.saved[place] = sigaction(signal, &action, &found.actions[place]) == 0;
            } else {
                sigaction(signal, &action, nullptr);
            }
        } else if (to == Phase::stopping) {
            set_default(signal);
        } else if (found.saved[place]) {
            sigaction(signal, &found.actions[place], nullptr);
            found.saved[place] = false;
        }
    });
    tty.phase = to;
}

void unblock(int signal) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void drain_wake_pipe() {
    unsigned char sink[64];
    while (tty.wake_pipe[0] >= 0 && read(tty.wake_pipe[0], sink, sizeof sink) > 0) {
    }
}

#ifndef VOKCOLOR_HAVE_PIPE2
bool set_flags(int fd, int status_flags) {
    const int fl = fcntl(fd, F_GETFL);
    const int fd_flags = fcntl(fd, F_GETFD);
    return fl >= 0 && fd_flags >= 0 && fcntl(fd, F_SETFL, fl | status_flags) == 0 &&
           fcntl(fd, F_SETFD, fd_flags | FD_CLOEXEC) == 0;
}
#endif

// Both ends non-blocking and closed on exec: one call where the system has
// pipe2.
bool open_wake_pipe() {
#ifdef VOKCOLOR_HAVE_PIPE2
    return pipe2(tty.wake_pipe, O_NONBLOCK | O_CLOEXEC) == 0;
#else
    return pipe(tty.wake_pipe) == 0 && set_flags(tty.wake_pipe[0], O_NONBLOCK) &&
           set_flags(tty.wake_pipe[1], O_NONBLOCK);
#endif
}

// TCSADRAIN: output already sent is shown in the old modes, and no key
// typed ahead is thrown away. Once the run is to end, TCSANOW: the output
// is not waited for.
void apply_modes(const termios& modes) {
    if (tty.fd < 0) return;
    tty.draining.store(true);
    for (;;) {
        if (!terminal_is_ours(tty.fd)) break;
        const int when = tty.ending.load() != 0 ? TCSANOW : TCSADRAIN;
        if (tcsetattr(tty.fd, when, &modes) == 0 || errno != EINTR) break;
    }
    tty.draining.store(false);
}

// The terminal does not read, and the run is to end: what it has not taken
// is discarded, so that what comes last (the modes, the default rendition)
// still reaches it should it read again.
void give_up_output() {
    if (terminal_is_ours(tty.fd)) tcflush(tty.fd, TCOFLUSH);
}

// Until the terminal takes output again or a signal comes; false when
// waiting is no use.
bool wait_writable() {
    fd_set readable;
    fd_set writable;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_SET(tty.wake_pipe[0], &readable);
    FD_SET(tty.fd, &writable);
    const int highest = tty.wake_pipe[0] > tty.fd ? tty.wake_pipe[0] : tty.fd;
    const int r = select(highest + 1, &readable, &writable, nullptr, nullptr);
    if (r < 0) return errno == EINTR || errno == EAGAIN;
    // The flags stay set for tty_wait; only the bytes that woke us go.
    if (FD_ISSET(tty.wake_pipe[0], &readable)) drain_wake_pipe();
    return true;
}

void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

bool tty_open(const char*& reason) {
    if (tty.fd >= 0) return true;
    // Our own open file description: non-blocking here leaves the shell's
    // descriptors alone.
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        reason = errno == ENXIO || errno == ENOENT || errno == ENODEV ? "no terminal"
                                                                      : "cannot open the terminal";
        return false;
    }
    if (tcgetattr(fd, &tty.found_modes) != 0) {
        close(fd);
        reason = "no terminal";
        return false;
    }
    // select() cannot take a descriptor past FD_SETSIZE.
    if (!open_wake_pipe() || fd >= FD_SETSIZE || tty.wake_pipe[0] >= FD_SETSIZE) {
        close(fd);
        close_fd(tty.wake_pipe[0]);
        close_fd(tty.wake_pipe[1]);
        reason = "cannot set up the terminal";
        return false;
    }
    tty.fd = fd;
    tty.hung_up = false;
    tty.suspend_raised.store(0);
    tty.resize_raised.store(0);
    tty.resume_raised.store(0);
    tty.ending.store(0);
    tty.unreported.store(0);
    tty.draining.store(false);
    tty.wake_write_fd.store(tty.wake_pipe[1]);
    tty.fault_fd.store(fd);

    stack_t stack{};
    stack.ss_sp = fault_stack;
    stack.ss_size = sizeof fault_stack;
    found.stack_installed = sigaltstack(&stack, &found.stack) == 0;
    arm(Phase::running);
    return true;
}

void tty_set_fault_reset(const char* data, std::size_t size) {
    if (size > sizeof tty.fault_reset) size = 0;
    std::memcpy(tty.fault_reset, data, size);
    tty.fault_reset_size = size;
}

void tty_raw() {
    apply_modes(raw_modes(tty.found_modes));
}

void tty_restore() {
    apply_modes(tty.found_modes);
}

void tty_close() {
    if (tty.fd < 0) return;
    tty_restore();
    // The caller has turned mouse reports off: none still waiting, whole or
    // cut short, reaches the shell.
    if (terminal_is_ours(tty.fd)) tcflush(tty.fd, TCIFLUSH);
    arm(Phase::closed);
    if (found.stack_installed) sigaltstack(&found.stack, nullptr);
    found.stack_installed = false;
    tty.fault_fd.store(-1);
    tty.wake_write_fd.store(-1);
    close_fd(tty.wake_pipe[0]);
    close_fd(tty.wake_pipe[1]);
    close_fd(tty.fd);
}

bool tty_write(const char* data, std::size_t size) {
    if (tty.fd < 0 || tty.hung_up || !terminal_is_ours(tty.fd)) return false;
    while (size > 0) {
        const ssize_t n = write(tty.fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (tty.ending.load() != 0) {
                give_up_output();
                return false;
            }
            if (!wait_writable()) return false;
            continue;
        }
        return false;  // EIO after a hangup, or worse: nobody is there to read it
    }
    return true;
}

namespace {
// What a terminal that reports 0 x 0 (a serial line) is taken to be.
int unknown_columns = 80;
int unknown_rows = 25;
}  // namespace

void tty_size_when_unknown(int columns, int rows) {
    if (columns > 0) unknown_columns = columns;
    if (rows > 0) unknown_rows = rows;
}

void tty_size(int& columns, int& rows) {
    columns = unknown_columns;
    rows = unknown_rows;
    winsize size{};
    if (tty.fd < 0 || ioctl(tty.fd, TIOCGWINSZ, &size) != 0) return;
    if (size.ws_col != 0) columns = size.ws_col;
    if (size.ws_row != 0) rows = size.ws_row;
}

TtyWait tty_wait(std::uint8_t* buffer, std::size_t capacity, int timeout_ms) {
    const std::uint64_t deadline = timeout_ms >= 0 ? now_ms() + static_cast<std::uint64_t>(timeout_ms) : 0;
    for (;;) {
        drain_wake_pipe();
        if (const int s = tty.unreported.exchange(0); s != 0) return {TtyEvent::terminate, 0, s};
        if (tty.suspend_raised.exchange(0) != 0) return {TtyEvent::suspend, 0, 0};
        const bool resize = tty.resize_raised.exchange(0) != 0;
        const bool resume = tty.resume_raised.exchange(0) != 0;
        // Stopped by a signal that cannot be caught, the tool may come back
        // to a terminal the shell has reset meanwhile.
        if (resume) tty_raw();
        if (resize || resume) return {TtyEvent::resize, 0, 0};
        if (tty.hung_up || tty.fd < 0) return {TtyEvent::hangup, 0, 0};

        timeval wait{};
        timeval* limit = nullptr;
        if (timeout_ms >= 0) {
            const std::uint64_t now = now_ms();
            const std::uint64_t left = now >= deadline ? 0 : deadline - now;
            wait.tv_sec = static_cast<time_t>(left / 1000u);
            wait.tv_usec = static_cast<suseconds_t>(left % 1000u * 1000u);
            limit = &wait;
        }
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(tty.wake_pipe[0], &readable);
        if (capacity > 0) FD_SET(tty.fd, &readable);
        const int highest = tty.wake_pipe[0] > tty.fd ? tty.wake_pipe[0] : tty.fd;
        const int r = select(highest + 1, &readable, nullptr, nullptr, limit);
        if (r < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            tty.hung_up = true;
            continue;
        }
        if (r == 0) return {TtyEvent::timeout, 0, 0};
        if (FD_ISSET(tty.wake_pipe[0], &readable)) continue;  // a signal: reported above
        if (capacity == 0 || !FD_ISSET(tty.fd, &readable)) continue;
        const ssize_t n = read(tty.fd, buffer, capacity);
        if (n > 0) return {TtyEvent::input, static_cast<std::size_t>(n), 0};
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        // 0 or EIO: the terminal has gone, and stays gone.
        tty.hung_up = true;
    }
}

void tty_suspend() {
    tty_restore();
    // Stopped now, the run would end only once someone continued it.
    if (tty.unreported.load() != 0) return;
    arm(Phase::stopping);
    unblock(SIGTSTP);
    raise(SIGTSTP);
    // Stopped until SIGCONT; then on again from here.
    arm(Phase::running);
    tty_raw();
    // The caller repaints everything anyway.
    tty.resume_raised.store(0);
    tty.resize_raised.store(0);
    drain_wake_pipe();
}

void reraise(int signal) {
    // A core dump would tell of a fault where there was none.
    rlimit core{};
    if (getrlimit(RLIMIT_CORE, &core) == 0) {
        core.rlim_cur = 0;
        setrlimit(RLIMIT_CORE, &core);
    }
    set_default(signal);
    unblock(signal);
    raise(signal);
    _exit(128 + signal);
}

std::uint64_t now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000u + static_cast<std::uint64_t>(t.tv_nsec) / 1000000u;
}

}  // namespace pc::posix
