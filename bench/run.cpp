#include "run.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "expected_screen.h"

namespace bench {

std::uint64_t now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000000000u + static_cast<std::uint64_t>(t.tv_nsec);
}

void fail(const std::string& what) { throw std::runtime_error(what); }

// Reads a pty in a thread that does nothing else, and times each read as it
// returns. The model's work on what one read brought then never delays the
// next read: a screen comes in more than one (the pty hands over 4 KiB at a
// time), and its last byte is timed when it arrives, not when the model
// has caught up with the bytes before it.
class PtyReader {
public:
    explicit PtyReader(int fd) : fd_(fd) {
        if (pipe(stop_pipe_) != 0) fail("pipe failed");
        thread_ = std::thread([this] { run(); });
    }
    ~PtyReader() {
        const char byte = 0;
        if (write(stop_pipe_[1], &byte, 1) != 1) {
            // The thread still ends at the pty's end.
        }
        thread_.join();
        close(stop_pipe_[0]);
        close(stop_pipe_[1]);
    }
    PtyReader(const PtyReader&) = delete;
    PtyReader& operator=(const PtyReader&) = delete;

    struct Chunk {
        std::uint64_t ns;  // when the read returned
        std::string bytes;
        bool end;  // the slave side has closed
    };
    // The next read's bytes, waiting up to `timeout_ms`; false on a timeout.
    bool next(int timeout_ms, Chunk& chunk) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!ready_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return !chunks_.empty(); })) {
            return false;
        }
        chunk = std::move(chunks_.front());
        chunks_.pop_front();
        return true;
    }

private:
    void run() {
        for (;;) {
            pollfd p[2] = {{fd_, POLLIN, 0}, {stop_pipe_[0], POLLIN, 0}};
            const int r = poll(p, 2, -1);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0 || (p[1].revents & POLLIN) != 0) return;
            char buffer[65536];
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            const std::uint64_t at = now_ns();
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            std::lock_guard<std::mutex> lock(mutex_);
            // EIO: the slave side is closed.
            chunks_.push_back(n > 0 ? Chunk{at, std::string(buffer, static_cast<std::size_t>(n)), false}
                                    : Chunk{at, {}, true});
            ready_.notify_one();
            if (n <= 0) return;
        }
    }

    int fd_;
    int stop_pipe_[2] = {-1, -1};
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Chunk> chunks_;
    std::thread thread_;
};

namespace {

std::uint64_t* shared_page() {
    void* page = mmap(nullptr, 2 * sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) fail("mmap failed");
    std::uint64_t* exec = static_cast<std::uint64_t*>(page);
    exec[0] = 0;
    exec[1] = 0;
    return exec;
}

// The same environment for every program: nothing inherited.
e2e::PtyOptions options_for(const std::vector<std::string>& argv, std::uint64_t* exec) {
    e2e::PtyOptions options;
    options.argv = argv;
    options.term = "xterm-256color";
    options.lang = "C.UTF-8";
    options.path = "/usr/local/bin:/usr/bin:/bin";
    options.columns = expected::columns;
    options.rows = expected::rows;
    options.before_exec = [exec] {
        rusage use{};
        getrusage(RUSAGE_SELF, &use);
        exec[1] = static_cast<std::uint64_t>(use.ru_minflt);
        exec[0] = now_ns();
    };
    return options;
}

}  // namespace

Run::Run(const std::vector<std::string>& argv, const std::string& directory)
    : exec_(shared_page()), pty_(directory, options_for(argv, exec_)) {
    // The end of the output is read once the program, the slave's last
    // holder, has gone.
    pty_.release_slave();
    reader_ = std::make_unique<PtyReader>(pty_.master());
}

Run::~Run() {
    reader_.reset();
    munmap(exec_, 2 * sizeof(std::uint64_t));
}

std::uint64_t Run::read_until(const oracle::Grid& want, int timeout_ms, const char* what) {
    if (oracle::shows(model_.grid(), want)) fail(std::string(what) + ": the screen shows it already");
    const std::uint64_t deadline = now_ns() + static_cast<std::uint64_t>(timeout_ms) * 1000000u;
    for (;;) {
        const std::uint64_t now = now_ns();
        if (now >= deadline) fail(std::string(what) + ": not on the screen in time; " + differences(want));
        const long n = read_some(static_cast<int>((deadline - now) / 1000000u) + 1);
        if (n < 0) fail(std::string(what) + ": the program ended");
        if (n > 0 && oracle::shows(model_.grid(), want)) return last_read_ns_;
    }
}

std::size_t Run::settle(int quiet_ms) {
    std::size_t total = 0;
    for (long n; (n = read_some(quiet_ms)) > 0;) total += static_cast<std::size_t>(n);
    return total;
}

void Run::send(const std::string& bytes) {
    const int master = pty_.master();
    if (write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) fail("write to the pty failed");
}

void Run::send_key(oracle::Key key) { send(oracle::xterm_bytes(key)); }

int Run::wait_exit(int timeout_ms) {
    const std::uint64_t deadline = now_ns() + static_cast<std::uint64_t>(timeout_ms) * 1000000u;
    while (read_some(100) >= 0) {
        if (now_ns() >= deadline) fail("the program did not end");
    }
    const std::optional<int> status = pty_.wait_status(timeout_ms);
    if (!status) fail("the program did not end");
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : 128 + WTERMSIG(*status);
}

std::string Run::differences(const oracle::Grid& want) const {
    const oracle::Grid& got = model_.grid();
    int cells = 0;
    for (std::size_t i = 0; i < want.cells.size(); ++i) {
        const oracle::Cell& g = got.cells[i];
        const oracle::Cell& w = want.cells[i];
        cells += g.glyph() == w.glyph() && g.style == w.style ? 0 : 1;
    }
    return std::to_string(cells) + " cells differ, cursor at " + std::to_string(got.cursor_row) + "," +
           std::to_string(got.cursor_column) + (got.cursor_visible ? "" : " hidden") + ", " + std::to_string(bytes_) +
           " bytes read";
}

long Run::read_some(int timeout_ms) {
    if (ended_) return -1;
    PtyReader::Chunk chunk;
    if (!reader_->next(timeout_ms, chunk)) return 0;
    last_read_ns_ = chunk.ns;
    if (chunk.end) {
        ended_ = true;
        return -1;
    }
    model_.feed(chunk.bytes.data(), chunk.bytes.size());
    if (!model_.unsupported().empty()) fail("the terminal model cannot follow: " + model_.unsupported());
    bytes_ += chunk.bytes.size();
    return static_cast<long>(chunk.bytes.size());
}

}  // namespace bench
