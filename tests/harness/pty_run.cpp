#include "pty_run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace e2e {

namespace {

std::uint64_t now_ms() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

winsize size_of(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    return size;
}

}  // namespace

Pty::Pty(int columns, int rows) {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) throw std::runtime_error("posix_openpt");
    const char* name = ptsname(master_);
    if (name == nullptr) throw std::runtime_error("ptsname");
    slave_name_ = name;
    slave_ = open(slave_name_.c_str(), O_RDWR | O_NOCTTY);
    if (slave_ < 0) throw std::runtime_error("open slave");
    const winsize size = size_of(columns, rows);
    ioctl(master_, TIOCSWINSZ, &size);
    if (tcgetattr(slave_, &before_) != 0) throw std::runtime_error("tcgetattr");
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

Pty::~Pty() {
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
}

pid_t Pty::start(const std::function<void()>& child) {
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid > 0) return child_ = pid;
    // The signals a test run may have changed, as a login shell has them.
    for (int s = 1; s < 65; ++s) signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // A fault's core would fill the directory, or a core handler's queue.
    rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
    if (setsid() < 0) _exit(126);
    const int tty = open(slave_name_.c_str(), O_RDWR);  // the controlling terminal now
    if (tty < 0) _exit(126);
#ifdef TIOCSCTTY
    ioctl(tty, TIOCSCTTY, 0);
#endif
    dup2(tty, 0);
    dup2(tty, 1);
    dup2(tty, 2);
    if (tty > 2) close(tty);
    close(master_);
    if (slave_ >= 0) close(slave_);
    child();
    _exit(0);
}

termios Pty::modes_now() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
}

bool Pty::restored() const { return same_modes(modes_now(), before_); }

bool has_ended(pid_t pid) {
    siginfo_t info{};
    // WNOWAIT: the status stays for whoever waits for it.
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
    return info.si_pid == pid;
}

bool Pty::child_ended() const { return child_ > 0 && has_ended(child_); }

bool Pty::read_until(const std::function<bool(const std::string& output)>& done, int ms) {
    const std::uint64_t end = now_ms() + static_cast<std::uint64_t>(ms);
    for (;;) {
        if (done(output_)) return true;
        const std::uint64_t now = now_ms();
        if (now >= end) return false;
        pollfd p{master_, POLLIN, 0};
        // Once the child has ended, what is left to come is what it or its
        // children wrote; a case that waits for more fails now.
        if (poll(&p, 1, static_cast<int>(std::min<std::uint64_t>(end - now, 50))) == 0 && child_ended()) {
            read_rest(200);
            return done(output_);
        }
        if (p.revents == 0) continue;
        char buffer[4096];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n > 0) output_.append(buffer, static_cast<std::size_t>(n));
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return false;
    }
}

bool Pty::read_until(const std::string& text, int ms) {
    std::size_t at = std::string::npos;
    if (!read_until([&](const std::string& output) { return (at = output.find(text, consumed_)) != std::string::npos; },
                    ms)) {
        return false;
    }
    consumed_ = at + text.size();
    return true;
}

void Pty::read_rest(int quiet_ms) {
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

void Pty::type(const std::string& bytes) const {
    if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        throw std::runtime_error("typing failed");
    }
}

void Pty::resize(int columns, int rows) const {
    const winsize size = size_of(columns, rows);
    ioctl(master_, TIOCSWINSZ, &size);
}

bool Pty::output_full() const {
    pollfd p{slave_, POLLOUT, 0};
    return poll(&p, 1, 0) == 0;
}

int Pty::waiting_input() const {
    int count = -1;
    if (ioctl(slave_, FIONREAD, &count) != 0) return -1;
    return count;
}

int Pty::waiting_bytes() const {
    termios was{};
    if (tcgetattr(slave_, &was) != 0) return -1;
    termios raw = was;
    raw.c_lflag &= static_cast<tcflag_t>(~ICANON);
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 0;
    tcsetattr(slave_, TCSANOW, &raw);
    const int count = waiting_input();
    tcsetattr(slave_, TCSANOW, &was);
    return count;
}

void Pty::release_slave() {
    if (slave_ >= 0) close(slave_);
    slave_ = -1;
}

void Pty::hang_up() {
    if (master_ >= 0) close(master_);
    master_ = -1;
}

std::optional<int> wait_status(pid_t pid, int ms) {
    const std::uint64_t end = now_ms() + static_cast<std::uint64_t>(ms);
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        if (now_ms() >= end) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

int reap(pid_t pid, int ms) {
    if (const std::optional<int> status = wait_status(pid, ms)) return *status;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

PtyRun::PtyRun(const std::string& directory, const PtyOptions& options) : Pty(options.columns, options.rows) {
    std::vector<std::string> argv = options.argv;
    if (argv.empty()) argv.push_back(VOKCOLOR_BINARY);
    std::vector<std::string> environment = {"TERM=" + options.term, "LANG=" + options.lang, "PATH=" + options.path};
    environment.insert(environment.end(), options.environment.begin(), options.environment.end());
    int told[2] = {-1, -1};  // the background job tells the program's pid
    if (options.background && pipe(told) != 0) throw std::runtime_error("pipe");
    pid_ = start([&] {
        if (chdir(directory.c_str()) != 0) _exit(126);
        if (options.background) {
            // The leader stays in the foreground, as the shell does, and ends
            // as the program ends, so that its status is the program's.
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
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<char*> env;
        for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
        env.push_back(nullptr);
        if (options.before_exec) options.before_exec();
        execve(args[0], args.data(), env.data());
        _exit(127);
    });
    tool_pid_ = pid_;
    if (options.background) {
        close(told[1]);
        const bool got = read(told[0], &tool_pid_, sizeof tool_pid_) == static_cast<ssize_t>(sizeof tool_pid_);
        close(told[0]);
        if (!got) throw std::runtime_error("no background job");
    }
}

PtyRun::~PtyRun() {
    if (pid_ > 0 && !reaped_) {
        if (tool_pid_ != pid_) kill(tool_pid_, SIGKILL);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

std::optional<int> PtyRun::wait_status(int ms) {
    const std::optional<int> status = e2e::wait_status(pid_, ms);
    if (status) reaped_ = true;
    return status;
}

bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
           cfgetospeed(&a) == cfgetospeed(&b);
}

std::string describe_modes(const termios& t) {
    char text[160];
    std::snprintf(text, sizeof text, "iflag %#lx oflag %#lx cflag %#lx lflag %#lx", static_cast<unsigned long>(t.c_iflag),
                  static_cast<unsigned long>(t.c_oflag), static_cast<unsigned long>(t.c_cflag),
                  static_cast<unsigned long>(t.c_lflag));
    return text;
}

}  // namespace e2e
