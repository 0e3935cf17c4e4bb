#include "pty_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tmux_run.h"

namespace e2e {

namespace {

std::uint64_t now_ms() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

PtyRun::PtyRun(const std::string& directory, const PtyOptions& options) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("posix_openpt");
    const char* name = ptsname(master_);
    if (name == nullptr) throw std::runtime_error("ptsname");
    const std::string slave_name = name;
    slave_ = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    if (slave_ < 0) throw std::runtime_error("open slave");
    winsize size{};
    size.ws_col = static_cast<unsigned short>(options.columns);
    size.ws_row = static_cast<unsigned short>(options.rows);
    ioctl(master_, TIOCSWINSZ, &size);
    if (tcgetattr(slave_, &before_) != 0) throw std::runtime_error("tcgetattr");

    const std::string tool = tool_path();
    const std::string term = "TERM=" + options.term;
    const std::string lang = "LANG=" + options.lang;
    int told[2] = {-1, -1};  // the background job tells the tool's pid
    if (options.background && pipe(told) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        // The signals a test run may have changed, as a login shell has them.
        for (int s = 1; s < 65; ++s) signal(s, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // A fault's core would fill the directory, or a core handler's queue.
        rlimit core{0, 0};
        setrlimit(RLIMIT_CORE, &core);
        if (setsid() < 0) _exit(126);
        const int tty = open(slave_name.c_str(), O_RDWR);  // the controlling terminal now
        if (tty < 0) _exit(126);
#ifdef TIOCSCTTY
        ioctl(tty, TIOCSCTTY, 0);
#endif
        dup2(tty, 0);
        dup2(tty, 1);
        dup2(tty, 2);
        if (tty > 2) close(tty);
        close(master_);
        close(slave_);
        if (chdir(directory.c_str()) != 0) _exit(126);
        if (options.background) {
            // The leader stays in the foreground, as the shell does, and ends
            // as the tool ends, so that its status is the tool's.
            const pid_t job = fork();
            if (job < 0) _exit(126);
            if (job > 0) {
                setpgid(job, job);
                if (write(told[1], &job, sizeof job) != static_cast<ssize_t>(sizeof job)) _exit(126);
                int status = 0;
                while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
                }
                if (WIFSIGNALED(status)) {
                    signal(WTERMSIG(status), SIG_DFL);
                    raise(WTERMSIG(status));
                }
                _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
            }
            setpgid(0, 0);
        }
        char* argv[] = {const_cast<char*>(tool.c_str()), nullptr};
        char* envp[] = {const_cast<char*>(term.c_str()), const_cast<char*>(lang.c_str()),
                        const_cast<char*>("PATH=/usr/bin:/bin"), nullptr};
        execve(argv[0], argv, envp);
        _exit(127);
    }
    tool_pid_ = pid_;
    if (options.background) {
        close(told[1]);
        const bool got = read(told[0], &tool_pid_, sizeof tool_pid_) == static_cast<ssize_t>(sizeof tool_pid_);
        close(told[0]);
        if (!got) throw std::runtime_error("no background job");
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyRun::~PtyRun() {
    if (pid_ > 0 && !reaped_) {
        if (tool_pid_ != pid_) kill(tool_pid_, SIGKILL);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
}

termios PtyRun::modes_now() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
}

bool PtyRun::read_until(const std::string& text, int ms) {
    const std::uint64_t end = now_ms() + static_cast<std::uint64_t>(ms);
    for (;;) {
        const std::size_t at = output_.find(text, consumed_);
        if (at != std::string::npos) {
            consumed_ = at + text.size();
            return true;
        }
        const std::uint64_t now = now_ms();
        if (now >= end) return false;
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(end - now)) <= 0) continue;
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) output_.append(buffer, static_cast<std::size_t>(n));
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;
    }
}

void PtyRun::read_rest(int quiet_ms) {
    for (;;) {
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, quiet_ms) <= 0) return;
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) {
            output_.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            return;
        }
    }
}

void PtyRun::type(const std::string& bytes) const {
    if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        throw std::runtime_error("typing failed");
    }
}

void PtyRun::resize(int columns, int rows) const {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_, TIOCSWINSZ, &size);
}

bool PtyRun::output_full() const {
    pollfd p{slave_, POLLOUT, 0};
    return poll(&p, 1, 0) == 0;
}

std::optional<int> PtyRun::wait_status(int ms) {
    const std::uint64_t end = now_ms() + static_cast<std::uint64_t>(ms);
    for (;;) {
        int status = 0;
        const pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            return status;
        }
        if (now_ms() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

std::string describe_modes(const termios& t) {
    // Control characters and speeds are left out, so modes that same_modes tells apart can read
    // alike here.
    char text[160];
    std::snprintf(text, sizeof text, "iflag %#lx oflag %#lx cflag %#lx lflag %#lx", static_cast<unsigned long>(t.c_iflag),
                  static_cast<unsigned long>(t.c_oflag), static_cast<unsigned long>(t.c_cflag),
                  static_cast<unsigned long>(t.c_lflag));
    return text;
}

}  // namespace e2e
