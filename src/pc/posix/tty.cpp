// The controlling terminal. Signal handlers only note the signal and wake
// tty_wait through a self-pipe; everything else happens in the main flow.
#include "pc/posix/tty.h"

#include <atomic>
#include <initializer_list>
#include <cerrno>
#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "pc/posix/raw_modes.h"

namespace pc::posix {

namespace {

int tty_fd = -1;
termios saved_modes{};
bool hung_up = false;

int wake_pipe[2] = {-1, -1};
std::atomic<int> wake_write_fd{-1};

// The signals the tool handles, in the order tty_wait reports them.
constexpr int handled[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGWINCH, SIGCONT};
constexpr int handled_count = sizeof handled / sizeof handled[0];
struct sigaction previous[handled_count];
struct sigaction previous_pipe;

// Flags rather than only pipe bytes: a full pipe then loses nothing.
std::atomic<int> raised[handled_count];

void on_signal(int signal) {
    const int saved_errno = errno;
    for (int i = 0; i < handled_count; ++i) {
        if (handled[i] == signal) raised[i].store(1);
    }
    const int fd = wake_write_fd.load();
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signal);
        if (write(fd, &byte, 1) < 0) {
            // Full or gone: the flag is set, and a full pipe wakes anyway.
        }
    }
    errno = saved_errno;
}

bool take(int signal) {
    for (int i = 0; i < handled_count; ++i) {
        if (handled[i] == signal) return raised[i].exchange(0) != 0;
    }
    return false;
}

void install_handler(int signal, struct sigaction* old) {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int s : handled) sigaddset(&action.sa_mask, s);
    // Restarted system calls elsewhere; poll is interrupted regardless.
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, old);
}

void set_default(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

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

bool set_flags(int fd, int status_flags) {
    const int fl = fcntl(fd, F_GETFL);
    const int fd_flags = fcntl(fd, F_GETFD);
    return fl >= 0 && fd_flags >= 0 && fcntl(fd, F_SETFL, fl | status_flags) == 0 &&
           fcntl(fd, F_SETFD, fd_flags | FD_CLOEXEC) == 0;
}

// TCSADRAIN: output already sent is shown in the old modes, and no key
// typed ahead is thrown away.
void apply_modes(const termios& modes) {
    if (tty_fd < 0) return;
    while (tcsetattr(tty_fd, TCSADRAIN, &modes) != 0 && errno == EINTR) {
    }
}

void close_fd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

}  // namespace

bool tty_open(const char*& reason) {
    if (tty_fd >= 0) return true;
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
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
    // Our own open file description: non-blocking here leaves the shell's
    // descriptors alone.
    if (!set_flags(fd, O_NONBLOCK) || pipe(wake_pipe) != 0) {
        close(fd);
        reason = "cannot set up the terminal";
        return false;
    }
    if (!set_flags(wake_pipe[0], O_NONBLOCK) || !set_flags(wake_pipe[1], O_NONBLOCK)) {
        close(fd);
        close_fd(wake_pipe[0]);
        close_fd(wake_pipe[1]);
        reason = "cannot set up the terminal";
        return false;
    }
    tty_fd = fd;
    hung_up = false;
    for (auto& r : raised) r.store(0);
    wake_write_fd.store(wake_pipe[1]);
    for (int i = 0; i < handled_count; ++i) install_handler(handled[i], &previous[i]);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previous_pipe);
    return true;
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
    for (int i = 0; i < handled_count; ++i) sigaction(handled[i], &previous[i], nullptr);
    sigaction(SIGPIPE, &previous_pipe, nullptr);
    wake_write_fd.store(-1);
    close_fd(wake_pipe[0]);
    close_fd(wake_pipe[1]);
    close_fd(tty_fd);
}

void tty_write(const char* data, std::size_t size) {
    if (tty_fd < 0 || hung_up) return;
    while (size > 0) {
        const ssize_t n = write(tty_fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{tty_fd, POLLOUT, 0};
            const int r = poll(&p, 1, -1);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0 || (p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
            continue;
        }
        return;  // EIO after a hangup, or worse: nobody is there to read it
    }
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
    for (;;) {
        drain_wake_pipe();
        for (int s : {SIGINT, SIGTERM, SIGHUP}) {
            if (take(s)) return {TtyEvent::terminate, 0, s};
        }
        if (take(SIGTSTP)) return {TtyEvent::suspend, 0, 0};
        const bool winch = take(SIGWINCH);
        const bool cont = take(SIGCONT);
        // Stopped by a signal that cannot be caught, the tool may come back
        // to a terminal the shell has reset meanwhile.
        if (cont) tty_raw();
        if (winch || cont) return {TtyEvent::resize, 0, 0};
        if (hung_up || tty_fd < 0) return {TtyEvent::hangup, 0, 0};

        int wait_ms = -1;
        if (timeout_ms >= 0) {
            const std::uint64_t now = now_ms();
            wait_ms = now >= deadline ? 0 : static_cast<int>(deadline - now);
        }
        pollfd fds[2] = {{wake_pipe[0], POLLIN, 0}, {capacity > 0 ? tty_fd : -1, POLLIN, 0}};
        const int r = poll(fds, 2, wait_ms);
        if (r < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            hung_up = true;
            continue;
        }
        if (r == 0) return {TtyEvent::timeout, 0, 0};
        if (fds[0].revents != 0) continue;  // a signal: reported above
        if (fds[1].revents == 0) continue;
        const ssize_t n = read(tty_fd, buffer, capacity);
        if (n > 0) return {TtyEvent::input, static_cast<std::size_t>(n), 0};
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        // 0 or EIO: the terminal has gone, and stays gone.
        hung_up = true;
    }
}

void tty_suspend() {
    tty_restore();
    set_default(SIGTSTP);
    unblock(SIGTSTP);
    raise(SIGTSTP);
    // Stopped until SIGCONT; then on again from here.
    install_handler(SIGTSTP, nullptr);
    tty_raw();
    // The caller repaints everything anyway.
    take(SIGCONT);
    take(SIGWINCH);
    drain_wake_pipe();
}

void reraise(int signal) {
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
