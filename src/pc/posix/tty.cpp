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

// Used only when a fault comes. Defined first, and the saved actions next:
// the compiler lays this file's data out backwards, so the small variables
// below and the actions saved at open then share a page.
alignas(4096) char fault_stack[64 * 1024];

// The actions found before ours, in the order the signals were first
// handled: those handled at open lie together, and the later ones are not
// touched before the first wait. A slot, once given to a signal, stays its
// own, so a fault's handler can look one up while others are added.
struct SavedAction {
    struct sigaction action;
    bool installed;
};
// Room for every signal number of this system, real-time ones included.
constexpr int signal_slots = 128;
SavedAction saved[signal_slots];
int saved_count = 0;
// By signal number: its slot plus one, 0 where it has none.
std::atomic<unsigned char> slot_of[signal_slots];

// The slot of `signal` (below signal_slots), or nullptr where it has none
// (`add`: it gets one).
SavedAction* saved_slot(int signal, bool add) {
    const int slot = slot_of[signal].load();
    if (slot != 0) return &saved[slot - 1];
    if (!add || saved_count >= signal_slots) return nullptr;
    SavedAction& s = saved[saved_count];
    s.installed = false;
    slot_of[signal].store(static_cast<unsigned char>(++saved_count));
    return &s;
}

int tty_fd = -1;
termios saved_modes{};
bool hung_up = false;

int wake_pipe[2] = {-1, -1};
std::atomic<int> wake_write_fd{-1};
std::atomic<int> fault_fd{-1};  // the terminal, for a fault's handler

char fault_reset[64];
std::size_t fault_reset_size = 0;

// Signals whose default action ends the process and that do not mean a
// fault: each ends the run as Esc does. SIGKILL and SIGSTOP cannot be
// caught; SIGPIPE is ignored. Those that users and terminals send are
// handled from the start.
constexpr int first_endings[] = {SIGINT, SIGTERM, SIGHUP};
// The rest are handled from the first wait on: a handler costs a system
// call, and the first screen should not wait for dozens of them. Until then
// they are held blocked, so that one sent meanwhile still ends the run.
// (The first ones cannot wait so: they must end a mode change that waits
// on a terminal that has stopped reading.)
constexpr int later_endings[] = {
    SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGLOST
    SIGLOST,
#endif
};
// A program's own faults, and the signals that stand for one: the handler
// restores the modes, then the signal ends the process as it would have.
constexpr int faults[] = {
    SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS, SIGTRAP,
#ifdef SIGEMT
    SIGEMT,
#endif
};
// The signals that steer the run, in the order tty_wait reports them. Only
// a wait acts on them, so they too are handled from the first wait on and
// held until then, as SIGPIPE is, which is ignored from then on (none of
// the tool's own writes can raise it before).
constexpr int controls[] = {SIGTSTP, SIGWINCH, SIGCONT};
constexpr int control_count = sizeof controls / sizeof controls[0];

struct sigaction previous_pipe;
bool pipe_ignored = false;

// Flags rather than only pipe bytes: a full pipe then loses nothing.
std::atomic<int> raised[control_count];
// The first signal that ended the run: once set, nothing waits on output.
std::atomic<int> ending{0};
// The same signal until tty_wait has reported it.
std::atomic<int> unreported{0};
// Set while the main flow changes modes in a way that waits for output.
std::atomic<int> draining{0};

// A process outside the terminal's foreground group that touches it is
// stopped by SIGTTOU, again after every SIGCONT: a run started in the
// background and ended there (kill %1, timeout) would never end. Its modes
// are the shell's by then, so an ending leaves the terminal alone.
// Async-signal-safe.
bool terminal_is_ours(int fd) {
    return fd >= 0 && (ending.load() == 0 || tcgetpgrp(fd) == getpgrp());
}

// The real-time signals end a process by default too.
template <class F>
void for_each_later_ending(F f) {
    for (int s : later_endings) f(s);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) f(s);
#endif
}

template <class F>
void for_each_ending(F f) {
    for (int s : first_endings) f(s);
    for_each_later_ending(f);
}

sigset_t later_set;     // the later endings, the controls and SIGPIPE, held blocked until armed
sigset_t mask_at_open;  // the signal mask found at open
sigset_t handled_set;   // every signal with a handler of ours but the faults
bool later_armed = false;

void wake() {
    const int fd = wake_write_fd.load();
    if (fd >= 0) {
        const unsigned char byte = 1;
        if (write(fd, &byte, 1) < 0) {
            // Full or gone: the flag is set, and a full pipe wakes anyway.
        }
    }
}

void on_control(int signal) {
    const int saved_errno = errno;
    for (int i = 0; i < control_count; ++i) {
        if (controls[i] == signal) raised[i].store(1);
    }
    wake();
    errno = saved_errno;
}

void on_ending(int signal) {
    const int saved_errno = errno;
    int none = 0;
    ending.compare_exchange_strong(none, signal);
    none = 0;
    unreported.compare_exchange_strong(none, signal);
    // A mode change that waits for the terminal to take its output would
    // wait for ever on one that has stopped reading: what it has not taken
    // is given up, so the wait ends now, even should it only be about to
    // begin.
    const int fd = fault_fd.load();
    if (draining.load() != 0 && terminal_is_ours(fd)) tcflush(fd, TCOFLUSH);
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
    const int fd = fault_fd.load();
    if (fd >= 0 && tcgetpgrp(fd) == getpgrp()) {
        tcsetattr(fd, TCSANOW, &saved_modes);
        // On a terminal that has stopped reading, the output it has not
        // taken gives way to the reset (no mouse reports left on, say).
        if (write(fd, fault_reset, fault_reset_size) < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            tcflush(fd, TCOFLUSH);
            if (write(fd, fault_reset, fault_reset_size) < 0) {
                // Nobody reads it: the modes are what matters.
            }
        }
    }
    const SavedAction* before = saved_slot(signal, false);
    const bool from_kernel = info != nullptr && info->si_code > 0;
    if (from_kernel && before != nullptr && before->installed && (before->action.sa_flags & SA_SIGINFO) != 0 &&
        before->action.sa_sigaction != nullptr) {
        before->action.sa_sigaction(signal, info, context);
    }
    // Blocked while this runs: it ends the process as soon as the handler
    // returns, whether sent by kill or by the fault itself.
    set_default(signal);
    raise(signal);
}

// `keep_previous` false: back in place after a suspension, with the action
// found at open already saved.
void install(int signal, void (*handler)(int), bool restart, bool keep_previous = true) {
    if (signal <= 0 || signal >= signal_slots) return;
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = handled_set;
    // Not restarted after an ending signal: a wait in the kernel ends too.
    action.sa_flags = restart ? SA_RESTART : 0;
    SavedAction* slot = keep_previous ? saved_slot(signal, true) : nullptr;
    if (slot == nullptr) {
        sigaction(signal, &action, nullptr);
        return;
    }
    slot->installed = sigaction(signal, &action, &slot->action) == 0;
}

void install_fault(int signal) {
    if (signal <= 0 || signal >= signal_slots) return;
    struct sigaction action {};
    action.sa_sigaction = on_fault;
    sigfillset(&action.sa_mask);
    // Its own stack: a stack overflow is a fault too.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    SavedAction* slot = saved_slot(signal, true);
    if (slot == nullptr) return;
    slot->installed = sigaction(signal, &action, &slot->action) == 0;
}

void uninstall(int signal) {
    if (signal <= 0 || signal >= signal_slots) return;
    SavedAction* slot = saved_slot(signal, false);
    if (slot == nullptr || !slot->installed) return;
    sigaction(signal, &slot->action, nullptr);
    slot->installed = false;
}

stack_t previous_stack;
bool stack_installed = false;

void unblock(int signal) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

void drain_wake_pipe() {
    unsigned char sink[64];
    while (wake_pipe[0] >= 0 && read(wake_pipe[0], sink, sizeof sink) > 0) {
    }
}

bool take(int signal) {
    for (int i = 0; i < control_count; ++i) {
        if (controls[i] == signal) return raised[i].exchange(0) != 0;
    }
    return false;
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
    return pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) == 0;
#else
    return pipe(wake_pipe) == 0 && set_flags(wake_pipe[0], O_NONBLOCK) && set_flags(wake_pipe[1], O_NONBLOCK);
#endif
}

// TCSADRAIN: output already sent is shown in the old modes, and no key
// typed ahead is thrown away. Once the run is to end, TCSANOW: the output
// is not waited for.
void apply_modes(const termios& modes) {
    if (tty_fd < 0) return;
    draining.store(1);
    for (;;) {
        if (!terminal_is_ours(tty_fd)) break;
        const int when = ending.load() != 0 ? TCSANOW : TCSADRAIN;
        if (tcsetattr(tty_fd, when, &modes) == 0 || errno != EINTR) break;
    }
    draining.store(0);
}

// The terminal does not read, and the run is to end: what it has not taken
// is discarded, so that what comes last (the modes, the default rendition)
// still reaches it should it read again.
void give_up_output() {
    if (terminal_is_ours(tty_fd)) tcflush(tty_fd, TCOFLUSH);
}

// Until the terminal takes output again or a signal comes; false when
// waiting is no use.
bool wait_writable() {
    fd_set readable;
    fd_set writable;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_SET(wake_pipe[0], &readable);
    FD_SET(tty_fd, &writable);
    const int highest = wake_pipe[0] > tty_fd ? wake_pipe[0] : tty_fd;
    const int r = select(highest + 1, &readable, &writable, nullptr, nullptr);
    if (r < 0) return errno == EINTR || errno == EAGAIN;
    // The flags stay set for tty_wait; only the bytes that woke us go.
    if (FD_ISSET(wake_pipe[0], &readable)) drain_wake_pipe();
    return true;
}

// The controls' handlers, and SIGPIPE ignored, from the first wait on.
void handle_controls() {
    for (int s : controls) install(s, on_control, true);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    pipe_ignored = sigaction(SIGPIPE, &ignore, &previous_pipe) == 0;
}

// A run that ends before its first wait never armed the controls and
// SIGPIPE: one held since open is taken by its handler, or ignored, as it
// would have been all along, rather than let loose (a stop at the very end,
// say) by the unblocking at close.
void take_held_controls() {
    handle_controls();
    sigset_t held;
    sigemptyset(&held);
    for (int s : controls) sigaddset(&held, s);
    sigaddset(&held, SIGPIPE);
    sigprocmask(SIG_UNBLOCK, &held, nullptr);
}

void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Handlers for the later endings; one that came while they were held is
// taken now.
void arm_later_endings() {
    if (later_armed || tty_fd < 0) return;
    later_armed = true;
    for_each_later_ending([](int s) { install(s, on_ending, false); });
    handle_controls();
    sigprocmask(SIG_SETMASK, &mask_at_open, nullptr);
}

}  // namespace

bool tty_open(const char*& reason) {
    if (tty_fd >= 0) return true;
    // Our own open file description: non-blocking here leaves the shell's
    // descriptors alone.
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        reason = errno == ENXIO || errno == ENOENT || errno == ENODEV ? "no terminal"
                                                                      : "cannot open the terminal";
        return false;
    }
    if (tcgetattr(fd, &saved_modes) != 0) {
        close(fd);
        reason = "no terminal";
        return false;
    }
    // select() cannot take a descriptor past FD_SETSIZE.
    if (!open_wake_pipe() || fd >= FD_SETSIZE || wake_pipe[0] >= FD_SETSIZE) {
        close(fd);
        close_fd(wake_pipe[0]);
        close_fd(wake_pipe[1]);
        reason = "cannot set up the terminal";
        return false;
    }
    tty_fd = fd;
    hung_up = false;
    for (auto& r : raised) r.store(0);
    ending.store(0);
    unreported.store(0);
    draining.store(0);
    wake_write_fd.store(wake_pipe[1]);
    fault_fd.store(fd);

    stack_t stack{};
    stack.ss_sp = fault_stack;
    stack.ss_size = sizeof fault_stack;
    stack_installed = sigaltstack(&stack, &previous_stack) == 0;
    sigemptyset(&handled_set);
    sigemptyset(&later_set);
    for (int s : controls) sigaddset(&handled_set, s);
    for_each_ending([](int s) { sigaddset(&handled_set, s); });
    for_each_later_ending([](int s) { sigaddset(&later_set, s); });
    for (int s : controls) sigaddset(&later_set, s);
    sigaddset(&later_set, SIGPIPE);
    later_armed = false;
    pipe_ignored = false;
    sigprocmask(SIG_BLOCK, &later_set, &mask_at_open);
    for (int s : faults) install_fault(s);
    for (int s : first_endings) install(s, on_ending, false);
    return true;
}

void tty_set_fault_reset(const char* data, std::size_t size) {
    if (size > sizeof fault_reset) size = 0;
    std::memcpy(fault_reset, data, size);
    fault_reset_size = size;
}

void tty_raw() {
    apply_modes(raw_modes(saved_modes));
}

void tty_restore() {
    apply_modes(saved_modes);
}

void tty_close() {
    if (tty_fd < 0) return;
    tty_restore();
    if (!later_armed) take_held_controls();
    for (int s : controls) uninstall(s);
    for_each_ending(uninstall);
    for (int s : faults) uninstall(s);
    if (pipe_ignored) sigaction(SIGPIPE, &previous_pipe, nullptr);
    pipe_ignored = false;
    // A later ending held blocked since open now ends the process, by itself.
    sigprocmask(SIG_SETMASK, &mask_at_open, nullptr);
    later_armed = false;
    if (stack_installed) sigaltstack(&previous_stack, nullptr);
    stack_installed = false;
    fault_fd.store(-1);
    wake_write_fd.store(-1);
    close_fd(wake_pipe[0]);
    close_fd(wake_pipe[1]);
    close_fd(tty_fd);
}

bool tty_write(const char* data, std::size_t size) {
    if (tty_fd < 0 || hung_up || !terminal_is_ours(tty_fd)) return false;
    while (size > 0) {
        const ssize_t n = write(tty_fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            arm_later_endings();
            if (ending.load() != 0) {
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
    if (tty_fd < 0 || ioctl(tty_fd, TIOCGWINSZ, &size) != 0) return;
    if (size.ws_col != 0) columns = size.ws_col;
    if (size.ws_row != 0) rows = size.ws_row;
}

TtyWait tty_wait(std::uint8_t* buffer, std::size_t capacity, int timeout_ms) {
    const std::uint64_t deadline = timeout_ms >= 0 ? now_ms() + static_cast<std::uint64_t>(timeout_ms) : 0;
    arm_later_endings();
    for (;;) {
        drain_wake_pipe();
        if (const int s = unreported.exchange(0); s != 0) return {TtyEvent::terminate, 0, s};
        if (take(SIGTSTP)) return {TtyEvent::suspend, 0, 0};
        const bool winch = take(SIGWINCH);
        const bool cont = take(SIGCONT);
        // Stopped by a signal that cannot be caught, the tool may come back
        // to a terminal the shell has reset meanwhile.
        if (cont) tty_raw();
        if (winch || cont) return {TtyEvent::resize, 0, 0};
        if (hung_up || tty_fd < 0) return {TtyEvent::hangup, 0, 0};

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
        FD_SET(wake_pipe[0], &readable);
        if (capacity > 0) FD_SET(tty_fd, &readable);
        const int highest = wake_pipe[0] > tty_fd ? wake_pipe[0] : tty_fd;
        const int r = select(highest + 1, &readable, nullptr, nullptr, limit);
        if (r < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            hung_up = true;
            continue;
        }
        if (r == 0) return {TtyEvent::timeout, 0, 0};
        if (FD_ISSET(wake_pipe[0], &readable)) continue;  // a signal: reported above
        if (capacity == 0 || !FD_ISSET(tty_fd, &readable)) continue;
        const ssize_t n = read(tty_fd, buffer, capacity);
        if (n > 0) return {TtyEvent::input, static_cast<std::size_t>(n), 0};
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        // 0 or EIO: the terminal has gone, and stays gone.
        hung_up = true;
    }
}

void tty_suspend() {
    tty_restore();
    // Stopped now, the run would end only once someone continued it.
    if (unreported.load() != 0) return;
    set_default(SIGTSTP);
    unblock(SIGTSTP);
    raise(SIGTSTP);
    // Stopped until SIGCONT; then on again from here.
    install(SIGTSTP, on_control, true, false);
    tty_raw();
    // The caller repaints everything anyway.
    take(SIGCONT);
    take(SIGWINCH);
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
