// The benchmark: the built tool and the floor program, each in a
// pseudo-terminal of its own (80 x 25, TERM=xterm-256color, LANG=C.UTF-8, no
// COLORTERM), in the same directory with the same sample vok.exe. It follows
// their output with a terminal model of its own and prints one table.
//
//   vok_bench              start-up, resident memory, idle cost, output volume, key latency,
//                          and the static-pie build's start-up and memory
//   vok_bench --callgrind  instructions of fixed runs under callgrind, each run twice
//   --runs N               start-up runs of each program (41)
//   --tool PATH            another build of the tool, to compare builds
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <deque>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "editor_model.h"
#include "minimal.h"
#include "terminal_model.h"

namespace {

using oracle::Grid;

std::uint64_t now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000000000u + static_cast<std::uint64_t>(t.tv_nsec);
}

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what);
}

using oracle::Key;

// The same environment for every program: nothing inherited.
const std::vector<std::string> environment = {"TERM=xterm-256color", "LANG=C.UTF-8",
                                              "PATH=/usr/local/bin:/usr/bin:/bin"};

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

// One program in a pseudo-terminal of its own.
class PtyRun {
public:
    PtyRun(const std::vector<std::string>& argv, const std::string& directory) {
        // The child notes the clock just before execve, where the process
        // the benchmark times begins.
        // It also notes its page faults so far: the fork's and its own
        // before execve are the benchmark's, not the program's.
        void* page = mmap(nullptr, 2 * sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) fail("mmap failed");
        exec_ns_ = static_cast<std::uint64_t*>(page);
        exec_ns_[0] = 0;
        exec_ns_[1] = 0;

        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<char*> env;
        for (const std::string& e : environment) env.push_back(const_cast<char*>(e.c_str()));
        env.push_back(nullptr);

        winsize size{};
        size.ws_col = expected::columns;
        size.ws_row = expected::rows;
        pid_ = forkpty(&master_, nullptr, nullptr, &size);
        if (pid_ < 0) fail("forkpty failed");
        if (pid_ == 0) {
            if (chdir(directory.c_str()) != 0) _exit(126);
            rusage use{};
            getrusage(RUSAGE_SELF, &use);
            exec_ns_[1] = static_cast<std::uint64_t>(use.ru_minflt);
            timespec t{};
            clock_gettime(CLOCK_MONOTONIC, &t);
            exec_ns_[0] = static_cast<std::uint64_t>(t.tv_sec) * 1000000000u + static_cast<std::uint64_t>(t.tv_nsec);
            execve(args[0], args.data(), env.data());
            _exit(127);
        }
        reader_ = std::make_unique<PtyReader>(master_);
    }

    ~PtyRun() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        reader_.reset();
        if (master_ >= 0) close(master_);
        munmap(exec_ns_, 2 * sizeof(std::uint64_t));
    }

    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;

    pid_t pid() const { return pid_; }
    std::uint64_t exec_ns() const { return exec_ns_[0]; }
    // Minor page faults the child had taken when it called execve.
    long faults_before_exec() const { return static_cast<long>(exec_ns_[1]); }
    std::size_t bytes() const { return bytes_; }
    const oracle::Terminal& model() const { return model_; }

    // Reads until the terminal shows `want`; gives the time the read that
    // completed it returned.
    std::uint64_t read_until(const Grid& want, int timeout_ms, const char* what) {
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

    // Whatever arrives before `quiet_ms` pass without a byte.
    std::size_t settle(int quiet_ms) {
        std::size_t total = 0;
        for (long n; (n = read_some(quiet_ms)) > 0;) total += static_cast<std::size_t>(n);
        return total;
    }

    void send(const std::string& bytes) {
        if (write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) fail("write to the pty failed");
    }

    // Reads to the end of the output; the exit status.
    int wait_exit(int timeout_ms) {
        const std::uint64_t deadline = now_ns() + static_cast<std::uint64_t>(timeout_ms) * 1000000u;
        while (read_some(100) >= 0) {
            if (now_ns() >= deadline) fail("the program did not end");
        }
        int status = 0;
        if (waitpid(pid_, &status, 0) != pid_) fail("waitpid failed");
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    std::string differences(const Grid& want) const {
        const Grid& got = model_.grid();
        int cells = 0;
        for (std::size_t i = 0; i < want.cells.size(); ++i) {
            const oracle::Cell& g = got.cells[i];
            const oracle::Cell& w = want.cells[i];
            cells += g.glyph() == w.glyph() && g.style == w.style ? 0 : 1;
        }
        return std::to_string(cells) + " cells differ, cursor at " + std::to_string(got.cursor_row) + "," +
               std::to_string(got.cursor_column) + (got.cursor_visible ? "" : " hidden") + ", " +
               std::to_string(bytes_) + " bytes read";
    }

    // Bytes read, 0 after `timeout_ms` without any, -1 at the end.
    long read_some(int timeout_ms) {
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

    pid_t pid_ = -1;
    int master_ = -1;
    bool reaped_ = false;
    bool ended_ = false;
    std::unique_ptr<PtyReader> reader_;
    std::uint64_t* exec_ns_ = nullptr;
    std::uint64_t last_read_ns_ = 0;
    std::size_t bytes_ = 0;
    oracle::Terminal model_;
};

// ---- what the screen should show

// The editor's rules, and the screen they give, as the terminal shows it.
Grid grid_of(const oracle::EditorModel& editor) { return oracle::grid_of(editor.screen()); }

void send_key(PtyRun& s, Key key) { s.send(oracle::xterm_bytes(key)); }

// ---- the process, from /proc

std::string proc_file(pid_t pid, const char* name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A "Name:   value kB" line of /proc/PID/status or smaps_rollup.
long proc_field(pid_t pid, const char* file, const char* field) {
    const std::string text = proc_file(pid, file);
    const std::size_t at = text.find(std::string("\n") + field + ":");
    if (at == std::string::npos) fail(std::string("no ") + field + " in /proc/PID/" + file);
    return std::strtol(text.c_str() + at + std::strlen(field) + 2, nullptr, 10);
}

long status_field(pid_t pid, const char* field) {
    return proc_field(pid, "status", field);
}

struct CpuUse {
    long ticks;              // utime + stime
    long long on_cpu_ns;     // schedstat's first field, -1 where the kernel has none
    long switches;           // voluntary and involuntary context switches
};

CpuUse cpu_use(pid_t pid) {
    const std::string stat = proc_file(pid, "stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) fail("unreadable /proc/PID/stat");
    std::istringstream fields(stat.substr(close + 2));
    std::string skip;
    // After the name: state (3) ... utime (14) and stime (15).
    for (int i = 3; i < 14; ++i) fields >> skip;
    long utime = 0;
    long stime = 0;
    fields >> utime >> stime;
    const std::string sched = proc_file(pid, "schedstat");
    const long long on_cpu = sched.empty() ? -1 : std::atoll(sched.c_str());
    return CpuUse{utime + stime, on_cpu,
                  status_field(pid, "voluntary_ctxt_switches") + status_field(pid, "nonvoluntary_ctxt_switches")};
}

// ---- figures

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Nearest rank.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const std::size_t rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(v.size())));
    return v[std::max<std::size_t>(rank, 1) - 1];
}

struct Paths {
    std::string tool = VOKCOLOR_BINARY;
    std::string floor = VOK_FLOOR_BINARY;
    std::string sample_maker = VOKCOLOR_SAMPLE_MAKER;
#ifdef VOKCOLOR_STATIC_BINARY
    // Both linked static-pie; empty where the build cannot link that way.
    std::string static_tool = VOKCOLOR_STATIC_BINARY;
    std::string static_floor = VOK_FLOOR_STATIC_BINARY;
#else
    std::string static_tool;
    std::string static_floor;
#endif
};

int run_program(const std::vector<std::string>& argv) {
    const pid_t pid = fork();
    if (pid < 0) fail("fork failed");
    if (pid == 0) {
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class TargetDirectory {
public:
    explicit TargetDirectory(const Paths& paths) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vok-bench.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) fail("mkdtemp failed");
        path_ = pattern;
        if (run_program({paths.sample_maker, path_ + "/vok.exe"}) != 0) fail("make_sample_target failed");
    }
    ~TargetDirectory() {
        for (const char* name : {"vok.exe", "callgrind.out", "callgrind.log"}) unlink((path_ + "/" + name).c_str());
        rmdir(path_.c_str());
    }
    TargetDirectory(const TargetDirectory&) = delete;
    TargetDirectory& operator=(const TargetDirectory&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

constexpr int screen_timeout_ms = 5000;
const Grid first_screen = grid_of(oracle::EditorModel());

struct StartUp {
    double ms;
    long hwm_kib;
    long faults;  // minor page faults, from execve on
    long anonymous_kib;
};

// Every start-up run of one build, for the medians.
struct Runs {
    std::vector<double> ms, hwm, faults, anonymous;
    void add(const StartUp& s) {
        ms.push_back(s.ms);
        hwm.push_back(static_cast<double>(s.hwm_kib));
        faults.push_back(static_cast<double>(s.faults));
        anonymous.push_back(static_cast<double>(s.anonymous_kib));
    }
};

long minor_faults(pid_t pid) {
    const std::string stat = proc_file(pid, "stat");
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) fail("unreadable /proc/PID/stat");
    std::istringstream fields(stat.substr(close + 2));
    std::string skip;
    for (int i = 3; i < 10; ++i) fields >> skip;  // state (3) ... minflt (10)
    long faults = 0;
    fields >> faults;
    return faults;
}

// From execve to the read that brought the last byte of the first screen.
StartUp start_up(const std::string& program, const std::string& directory) {
    PtyRun s({program}, directory);
    const std::uint64_t done = s.read_until(first_screen, screen_timeout_ms, "first screen");
    const long hwm = status_field(s.pid(), "VmHWM");
    const long faults = minor_faults(s.pid()) - s.faults_before_exec();
    const long anonymous = proc_field(s.pid(), "smaps_rollup", "Anonymous");
    const double ms = static_cast<double>(done - s.exec_ns()) / 1e6;
    send_key(s, Key::f3);
    if (s.wait_exit(screen_timeout_ms) != 0) fail(program + " did not end with status 0");
    return StartUp{ms, hwm, faults, anonymous};
}

struct Idle {
    CpuUse used;
    std::size_t bytes;
};

// What the program spends while it waits 2 s for a key.
Idle idle_cost(const std::string& program, const std::string& directory) {
    PtyRun s({program}, directory);
    s.read_until(first_screen, screen_timeout_ms, "first screen");
    s.settle(100);
    const CpuUse before = cpu_use(s.pid());
    const std::size_t bytes_before = s.bytes();
    const std::uint64_t end = now_ns() + 2000000000u;
    for (std::uint64_t now; (now = now_ns()) < end;) s.settle(static_cast<int>((end - now) / 1000000u) + 1);
    const CpuUse after = cpu_use(s.pid());
    Idle idle{{after.ticks - before.ticks, before.on_cpu_ns < 0 ? -1 : after.on_cpu_ns - before.on_cpu_ns,
               after.switches - before.switches},
              s.bytes() - bytes_before};
    send_key(s, Key::f3);
    s.wait_exit(screen_timeout_ms);
    return idle;
}

struct Volume {
    const char* name;
    std::size_t bytes;
    std::size_t minimal;
    std::size_t late;  // bytes after the screen was complete
};

// The minimal encoding counts only if it is one: played on the terminal as
// it was, it must show what the tool's bytes made it show.
std::size_t checked_minimal(const oracle::Terminal& was, const Grid* before, const Grid& after, const char* what) {
    const std::string bytes = bench::minimal_encoding(bench::Before{before, was.style(), !was.wrap_pending()}, after);
    oracle::Terminal replay = was;
    replay.feed(bytes.data(), bytes.size());
    if (!replay.unsupported().empty() || !oracle::shows(replay.grid(), after)) {
        fail(std::string(what) + ": the minimal encoding does not show the change");
    }
    return bytes.size();
}

std::vector<Volume> output_volume(const std::string& tool, const std::string& directory) {
    PtyRun s({tool}, directory);
    std::vector<Volume> out;
    s.read_until(first_screen, screen_timeout_ms, "first screen");
    std::size_t late = s.settle(200);
    out.push_back({"first screen", s.bytes(), checked_minimal(oracle::Terminal{}, nullptr, s.model().grid(), "first screen"),
                   late});
    oracle::EditorModel editor;
    const struct {
        const char* name;
        Key key;
    } steps[] = {{"Down on field 0", Key::down}, {"Enter", Key::enter}, {"F2", Key::f2}};
    for (const auto& step : steps) {
        const oracle::Terminal was = s.model();
        const std::size_t start = s.bytes();
        editor.press(step.key);
        send_key(s, step.key);
        s.read_until(grid_of(editor), screen_timeout_ms, step.name);
        late = s.settle(200);
        out.push_back({step.name, s.bytes() - start, checked_minimal(was, &was.grid(), s.model().grid(), step.name), late});
    }
    send_key(s, Key::f3);
    s.wait_exit(screen_timeout_ms);
    return out;
}

struct Latency {
    std::vector<double> ms;
    std::size_t late;
};

// Field 0's preview is the largest region: Down, Page Down, Up, Page Up
// recolour it at every key and come back to where they began.
Latency key_latency(const std::string& tool, const std::string& directory, int keys) {
    PtyRun s({tool}, directory);
    s.read_until(first_screen, screen_timeout_ms, "first screen");
    s.settle(100);
    const Key cycle[] = {Key::down, Key::page_down, Key::up, Key::page_up};
    oracle::EditorModel editor;
    Latency latency{{}, 0};
    for (int i = 0; i < keys; ++i) {
        const Key key = cycle[i % 4];
        editor.press(key);
        const Grid want = grid_of(editor);
        const std::uint64_t sent = now_ns();
        send_key(s, key);
        const std::uint64_t done = s.read_until(want, screen_timeout_ms, "key update");
        latency.ms.push_back(static_cast<double>(done - sent) / 1e6);
        latency.late += s.settle(0);
    }
    send_key(s, Key::f3);
    s.wait_exit(screen_timeout_ms);
    return latency;
}

// ---- the machine

std::string cpu_model() {
    std::ifstream in("/proc/cpuinfo");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
    }
    return "unknown";
}

void print_machine() {
    utsname u{};
    uname(&u);
    std::printf("Machine: %ld processors, %s; %s %s; compiler %s\n", sysconf(_SC_NPROCESSORS_ONLN), cpu_model().c_str(),
                u.sysname, u.release, VOK_COMPILER);
    std::printf("Terminal: pseudo-terminal 80 x 25, TERM=xterm-256color, LANG=C.UTF-8, COLORTERM unset, "
                "for the tool and the floor alike\n\n");
}

const char* verdict(bool ok) {
    return ok ? "ok" : "OVER";
}

int benchmark(const Paths& paths, int runs, int keys) {
    TargetDirectory target(paths);
    print_machine();

    // Warm the page cache, then alternate, so that drift hits both alike.
    const bool with_static = !paths.static_tool.empty();
    start_up(paths.tool, target.path());
    start_up(paths.floor, target.path());
    if (with_static) {
        start_up(paths.static_tool, target.path());
        start_up(paths.static_floor, target.path());
    }
    Runs tool_runs, floor_runs, static_runs, static_floor_runs;
    for (int i = 0; i < runs; ++i) {
        if (with_static) {
            static_runs.add(start_up(paths.static_tool, target.path()));
            static_floor_runs.add(start_up(paths.static_floor, target.path()));
        }
        tool_runs.add(start_up(paths.tool, target.path()));
        floor_runs.add(start_up(paths.floor, target.path()));
    }
    const Idle tool_idle = idle_cost(paths.tool, target.path());
    const Idle floor_idle = idle_cost(paths.floor, target.path());
    const std::vector<Volume> volumes = output_volume(paths.tool, target.path());
    const Latency latency = key_latency(paths.tool, target.path(), keys);

    bool all_ok = true;
    const auto row3 = [&](const char* name, double tool, double floor, const char* format, double goal) {
        const double ratio = tool / floor;
        const bool ok = ratio <= goal;
        all_ok = all_ok && ok;
        std::printf("  %-36s", name);
        std::printf(format, tool);
        std::printf(format, floor);
        std::printf("%9.2f   <= %.2f %s\n", ratio, goal, verdict(ok));
    };

    std::printf("1. Start-up, execve to the last byte of the first screen, median of %d runs\n", runs);
    std::printf("  %-36s%10s%10s%9s   goal\n", "", "tool", "floor", "ratio");
    row3("start-up (ms)", median(tool_runs.ms), median(floor_runs.ms), "%10.3f", 1.15);
    std::printf("  %-36s%10.3f%10.3f\n", "  fastest run (ms)",
                *std::min_element(tool_runs.ms.begin(), tool_runs.ms.end()),
                *std::min_element(floor_runs.ms.begin(), floor_runs.ms.end()));
    std::printf("  %-36s%10.0f%10.0f\n", "  minor page faults, median", median(tool_runs.faults),
                median(floor_runs.faults));

    std::printf("\n2. Output volume, bytes written for the change\n");
    std::printf("  %-36s%10s%10s%9s   goal\n", "", "tool", "minimal", "ratio");
    std::size_t late = 0;
    for (const Volume& v : volumes) {
        row3(v.name, static_cast<double>(v.bytes), static_cast<double>(v.minimal), "%10.0f", 1.25);
        late += v.late;
    }
    std::printf("  (bytes after a screen was complete: %zu)\n", late);

    std::printf("\n3. Key latency, write of the key to the last byte of its update, %d keys\n", keys);
    std::printf("  %-36s%10.3f\n", "median (ms)", median(latency.ms));
    std::printf("  %-36s%10.3f\n", "95th percentile (ms)", percentile(latency.ms, 95));
    std::printf("  (bytes after an update was complete: %zu)\n", latency.late);

    std::printf("\n4. Idle cost while waiting 2 s for a key, and peak resident memory\n");
    std::printf("  %-36s%10s%10s%9s   goal\n", "", "tool", "floor", "ratio");
    const bool ticks_ok = tool_idle.used.ticks == 0;
    all_ok = all_ok && ticks_ok;
    std::printf("  %-36s%10ld%10ld%9s   0 %s\n", "CPU ticks (utime + stime)", tool_idle.used.ticks,
                floor_idle.used.ticks, "", verdict(ticks_ok));
    std::printf("  %-36s%10lld%10lld\n", "time on a CPU (us, schedstat)", tool_idle.used.on_cpu_ns / 1000,
                floor_idle.used.on_cpu_ns / 1000);
    std::printf("  %-36s%10ld%10ld\n", "context switches", tool_idle.used.switches, floor_idle.used.switches);
    std::printf("  %-36s%10zu%10zu\n", "bytes written", tool_idle.bytes, floor_idle.bytes);
    row3("peak resident, VmHWM, median (KiB)", median(tool_runs.hwm), median(floor_runs.hwm), "%10.0f", 1.3);
    std::printf("  %-36s%10.0f%10.0f\n", "  of it anonymous (KiB)", median(tool_runs.anonymous),
                median(floor_runs.anonymous));

    if (with_static) {
        std::printf("\n6. The static-pie build (make static), in the same runs as 1 and 4\n");
        std::printf("  %-36s%10s%10s%9s   goal\n", "", "static", "floor", "ratio");
        const auto row_no_goal = [](const char* name, double tool, double floor, const char* format) {
            std::printf("  %-36s", name);
            std::printf(format, tool);
            std::printf(format, floor);
            std::printf("%9.2f\n", tool / floor);
        };
        row_no_goal("start-up, static floor (ms)", median(static_runs.ms), median(static_floor_runs.ms), "%10.3f");
        row3("start-up, default floor (ms)", median(static_runs.ms), median(floor_runs.ms), "%10.3f", 1.0);
        std::printf("  %-36s%10.0f%10.0f\n", "  minor page faults, static floor", median(static_runs.faults),
                    median(static_floor_runs.faults));
        row_no_goal("peak resident, static floor (KiB)", median(static_runs.hwm), median(static_floor_runs.hwm),
                    "%10.0f");
        row3("peak resident, default floor (KiB)", median(static_runs.hwm), median(floor_runs.hwm), "%10.0f", 1.0);
    } else {
        std::printf("\n6. The static-pie build: not built here (sanitizers, or no static-pie link)\n");
    }

    std::printf("\n%s\n", all_ok ? "Every goal is met." : "Some goals are not met.");
    return 0;
}

// ---- callgrind

std::string find_in_path(const char* name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    fail(std::string(name) + " is not installed");
}

// One run under callgrind: the first screen, `downs` Down keys each sent
// once the previous update is on the screen (so that every key is read,
// handled and shown alone, whatever the timing), then F3, which needs no
// timeout to be told from a lone Esc. The instructions of the whole process.
long long callgrind_run(const std::string& valgrind, const std::string& tool, const std::string& directory,
                        int downs) {
    const std::string out = directory + "/callgrind.out";
    const std::string log = directory + "/callgrind.log";
    constexpr int slow_ms = 120000;
    {
        PtyRun s({valgrind, "--tool=callgrind", "--callgrind-out-file=" + out, "--log-file=" + log, tool}, directory);
        s.read_until(first_screen, slow_ms, "first screen");
        oracle::EditorModel editor;
        for (int i = 0; i < downs; ++i) {
            editor.press(Key::down);
            send_key(s, Key::down);
            s.read_until(grid_of(editor), slow_ms, "Down");
        }
        send_key(s, Key::f3);
        if (s.wait_exit(slow_ms) != 0) fail("the tool under callgrind did not end with status 0");
    }
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0) return std::atoll(line.c_str() + line.find(':') + 1);
    }
    fail("no summary in " + out);
}

int callgrind(const Paths& paths, int downs) {
    const std::string valgrind = find_in_path("valgrind");
    TargetDirectory target(paths);
    print_machine();
    long long figures[2][2];
    for (int repeat = 0; repeat < 2; ++repeat) {
        figures[0][repeat] = callgrind_run(valgrind, paths.tool, target.path(), 0);
        figures[1][repeat] = callgrind_run(valgrind, paths.tool, target.path(), downs);
    }
    const bool repeats = figures[0][0] == figures[0][1] && figures[1][0] == figures[1][1];
    std::printf("5. Instructions (callgrind Ir) of the whole process, each run twice\n");
    std::printf("  %-36s%14s%14s\n", "", "first", "second");
    std::printf("  %-36s%14lld%14lld\n", "start-up, F3", figures[0][0], figures[0][1]);
    const std::string with_keys = "start-up, " + std::to_string(downs) + " x Down, F3";
    std::printf("  %-36s%14lld%14lld\n", with_keys.c_str(), figures[1][0], figures[1][1]);
    std::printf("  %-36s%14lld\n", "per Down key (difference / keys)", (figures[1][0] - figures[0][0]) / downs);
    std::printf("\n%s\n", repeats ? "The figures repeat exactly." : "The figures do NOT repeat.");
    return repeats ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);
    bool use_callgrind = false;
    std::string tool;
    int runs = 41;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--callgrind") {
            use_callgrind = true;
        } else if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--tool" && i + 1 < argc) {
            tool = argv[++i];
        } else {
            std::fprintf(stderr, "usage: vok_bench [--runs N] [--tool PATH] [--callgrind]\n");
            return 2;
        }
    }
    try {
        Paths paths;
        if (!tool.empty()) {
            // The programs run in the target's directory.
            char* absolute = realpath(tool.c_str(), nullptr);
            if (absolute == nullptr) fail("no such program: " + tool);
            paths.tool = absolute;
            std::free(absolute);
        }
        return use_callgrind ? callgrind(paths, 100) : benchmark(paths, runs, 200);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vok_bench: %s\n", e.what());
        return 1;
    }
}
