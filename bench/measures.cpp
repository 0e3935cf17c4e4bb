/*
 * Measures the tool and the floor program in pseudo-terminals and prints their figures against
 * goals. Each measuring function starts a fresh process, waits until the expected first screen
 * stands, takes what it needs while the process is alive, and ends it with F3. The process runs in
 * a TargetDirectory, which must therefore outlive it. benchmark takes all its samples before it
 * prints the sections, and one flag shared by the rows remembers whether a goal was missed.
 */
#include "measures.h"

#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "minimal.h"
#include "proc.h"
#include "run.h"

namespace bench {

using oracle::Grid;
using oracle::Key;

namespace {

// Takes a copy, so the caller's samples keep their order. 41 values give v[20]; 200 values give
// the mean of v[99] and v[100]. The vector must not be empty.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Nearest rank.
double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    // For p = 95 and 200 values the rank is 190, which is v[189]. The lower bound of 1 below keeps
    // p = 0 from indexing before the start.
    const std::size_t rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(v.size())));
    return v[std::max<std::size_t>(rank, 1) - 1];
}

// Runs a program to its end and returns its exit status: 127 if it could not be executed, -1 if a
// signal ended it. argv[0] must be a path, since execv does not search PATH.
int run_program(const std::vector<std::string>& argv) {
    const pid_t pid = fork();
    if (pid < 0) fail("fork failed");
    if (pid == 0) {
        std::vector<char*> args;
        // execv wants pointers to non-const char but does not write through them; the strings live
        // in argv until the exec.
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        // _exit rather than exit: the child must not flush its copy of the parent's stdio buffers
        // or run the parent's exit handlers.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TargetDirectory::TargetDirectory(const Paths& paths) {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp overwrites the X's in place, so the string has to
    // be writable and holds the real path afterwards.
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vok-bench.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) fail("mkdtemp failed");
    path_ = pattern;
    if (run_program({paths.sample_maker, path_ + "/vok.exe"}) != 0) fail("make_sample_target failed");
}

TargetDirectory::~TargetDirectory() {
    // rmdir removes an empty directory only, so each file a run leaves here must be listed. The
    // callgrind files do not exist after a plain benchmark, and unlink's failure is ignored.
    for (const char* name : {"vok.exe", "callgrind.out", "callgrind.log"}) unlink((path_ + "/" + name).c_str());
    rmdir(path_.c_str());
}

// The extern declaration in measures.h gives this const object external linkage. It is built
// during static initialization, so other files must not use it before main starts.
const Grid first_screen = grid_of(oracle::EditorModel());

namespace {

constexpr int screen_timeout_ms = 5000;

// The figures of one start-up, the memory and fault counts being taken once the first screen is
// complete.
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

// From execve to the read that brought the last byte of the first screen.
StartUp start_up(const std::string& program, const std::string& directory) {
    Run s({program}, directory);
    // read_until returns the time stamped by the reader thread, so the work of comparing screens
    // is not in the figure.
    const std::uint64_t done = s.read_until(first_screen, screen_timeout_ms, "first screen");
    const long hwm = status_field(s.pid(), "VmHWM");
    // The /proc figures have to be read before F3 is sent, because the entry goes away with the
    // process.
    const long faults = minor_faults(s.pid()) - s.faults_before_exec();
    // The kernel's count runs on across execve, so the faults of the forked child before it are
    // taken off: 180 now and 60 before give 120.
    const long anonymous = proc_field(s.pid(), "smaps_rollup", "Anonymous");
    const double ms = static_cast<double>(done - s.exec_ns()) / 1e6;
    s.send_key(Key::f3);
    if (s.wait_exit(screen_timeout_ms) != 0) fail(program + " did not end with status 0");
    return StartUp{ms, hwm, faults, anonymous};
}

// Differences over the waiting time, not totals since the process started.
struct Idle {
    CpuUse used;
    std::size_t bytes;
};

// What the program spends while it waits 2 s for a key.
Idle idle_cost(const std::string& program, const std::string& directory) {
    Run s({program}, directory);
    s.read_until(first_screen, screen_timeout_ms, "first screen");
    // Output and work that trail the first screen should end before the first sample, or they
    // would count as idle cost.
    s.settle(100);
    const CpuUse before = cpu_use(s.pid());
    const std::size_t bytes_before = s.bytes();
    const std::uint64_t end = now_ns() + 2000000000u;
    // settle keeps draining output during the wait. The remaining time is cut to whole
    // milliseconds, and the + 1 makes up for it: with 0.4 ms left the wait is 1 ms, not 0, which
    // would spin.
    for (std::uint64_t now; (now = now_ns()) < end;) s.settle(static_cast<int>((end - now) / 1000000u) + 1);
    const CpuUse after = cpu_use(s.pid());
    // -1 stands for a missing schedstat and is passed on; subtracting two of them would give 0,
    // which looks like a measurement.
    Idle idle{{after.ticks - before.ticks, before.on_cpu_ns < 0 ? -1 : after.on_cpu_ns - before.on_cpu_ns,
               after.switches - before.switches},
              s.bytes() - bytes_before};
    s.send_key(Key::f3);
    s.wait_exit(screen_timeout_ms);
    return idle;
}

// bytes already contains late: output sent after the screen was right still counts against the
// tool.
struct Volume {
    const char* name;
    std::size_t bytes;
    std::size_t minimal;
    std::size_t late;  // bytes after the screen was complete
};

// The minimal encoding counts only if it is one: played on the terminal as
// it was, it must show what the tool's bytes made it show.
std::size_t checked_minimal(const oracle::Terminal& was, const Grid* before, const Grid& after, const char* what) {
    // A pending wrap means the cursor's reported cell is not where the next character goes, so the
    // encoder is told that the position is not usable.
    const std::string bytes = bench::minimal_encoding(bench::Before{before, was.style(), !was.wrap_pending()}, after);
    // The replay works on a copy, so the terminal state passed in stays as it was.
    oracle::Terminal replay = was;
    replay.feed(bytes.data(), bytes.size());
    if (!replay.unsupported().empty() || !oracle::shows(replay.grid(), after)) {
        fail(std::string(what) + ": the minimal encoding does not show the change");
    }
    return bytes.size();
}

std::vector<Volume> output_volume(const std::string& tool, const std::string& directory) {
    Run s({tool}, directory);
    std::vector<Volume> out;
    s.read_until(first_screen, screen_timeout_ms, "first screen");
    // Wait for 200 ms of quiet before s.bytes() is read, so that trailing output is in the volume.
    std::size_t late = s.settle(200);
    // The first screen is encoded from a fresh terminal with nothing known about its cells. The
    // target is the screen the tool really ended on, after the late bytes.
    out.push_back({"first screen", s.bytes(), checked_minimal(oracle::Terminal{}, nullptr, s.model().grid(), "first screen"),
                   late});
    oracle::EditorModel editor;
    const struct {
        const char* name;
        Key key;
    } steps[] = {{"Down on field 0", Key::down}, {"Enter", Key::enter}, {"F2", Key::f2}};
    for (const auto& step : steps) {
        // A copy, taken before the key is sent: the model changes as output is read, and the
        // minimal encoding needs the old cells, style and wrap state.
        const oracle::Terminal was = s.model();
        const std::size_t start = s.bytes();
        // The model editor takes the same key first, because its screen is what read_until waits
        // for.
        editor.press(step.key);
        s.send_key(step.key);
        s.read_until(grid_of(editor), screen_timeout_ms, step.name);
        late = s.settle(200);
        out.push_back({step.name, s.bytes() - start, checked_minimal(was, &was.grid(), s.model().grid(), step.name), late});
    }
    s.send_key(Key::f3);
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
    Run s({tool}, directory);
    s.read_until(first_screen, screen_timeout_ms, "first screen");
    s.settle(100);
    // Each key must change the screen, since read_until fails if the wanted screen is already
    // there.
    const Key cycle[] = {Key::down, Key::page_down, Key::up, Key::page_up};
    oracle::EditorModel editor;
    Latency latency{{}, 0};
    for (int i = 0; i < keys; ++i) {
        const Key key = cycle[i % 4];
        editor.press(key);
        // Built before the clock starts, so that drawing the expected screen adds nothing to the
        // latency.
        const Grid want = grid_of(editor);
        const std::uint64_t sent = now_ns();
        s.send_key(key);
        const std::uint64_t done = s.read_until(want, screen_timeout_ms, "key update");
        latency.ms.push_back(static_cast<double>(done - sent) / 1e6);
        // A quiet time of 0 takes what the reader has already queued and does not wait, so the
        // next key follows at once.
        latency.late += s.settle(0);
    }
    s.send_key(Key::f3);
    s.wait_exit(screen_timeout_ms);
    return latency;
}

std::string cpu_model() {
    std::ifstream in("/proc/cpuinfo");
    for (std::string line; std::getline(in, line);) {
        // The line has the form "model name : X"; the + 2 steps over the colon and the blank. With
        // several processors the first entry is used.
        if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
    }
    return "unknown";
}

const char* verdict(bool ok) {
    return ok ? "ok" : "OVER";
}

}  // namespace

void print_machine() {
    utsname u{};
    uname(&u);
    std::printf("Machine: %ld processors, %s; %s %s; compiler %s\n", sysconf(_SC_NPROCESSORS_ONLN), cpu_model().c_str(),
                u.sysname, u.release, VOK_COMPILER);
    std::printf("Terminal: pseudo-terminal 80 x 25, TERM=xterm-256color, LANG=C.UTF-8, COLORTERM unset, "
                "for the tool and the floor alike\n\n");
}

// runs must be at least 1, as the medians and minima need a sample; main sees to that. The result
// is 0 even when goals are missed, while a failed measurement leaves by exception.
int benchmark(const Paths& paths, int runs, int keys) {
    TargetDirectory target(paths);
    print_machine();

    // Warm the page cache, then alternate, so that drift hits both alike.
    const bool with_static = !paths.static_tool.empty();
    const bool with_other = !paths.other_tool.empty();
    // The results of these first runs are dropped.
    start_up(paths.tool, target.path());
    start_up(paths.floor, target.path());
    if (with_static) {
        start_up(paths.static_tool, target.path());
        start_up(paths.static_floor, target.path());
    }
    if (with_other) start_up(paths.other_tool, target.path());
    Runs tool_runs, floor_runs, static_runs, static_floor_runs, other_runs;
    // Each round runs every build once, so the medians compared later come from the same stretch
    // of time.
    for (int i = 0; i < runs; ++i) {
        if (with_static) {
            static_runs.add(start_up(paths.static_tool, target.path()));
            static_floor_runs.add(start_up(paths.static_floor, target.path()));
        }
        if (with_other) other_runs.add(start_up(paths.other_tool, target.path()));
        tool_runs.add(start_up(paths.tool, target.path()));
        floor_runs.add(start_up(paths.floor, target.path()));
    }
    const Idle tool_idle = idle_cost(paths.tool, target.path());
    const Idle floor_idle = idle_cost(paths.floor, target.path());
    const std::vector<Volume> volumes = output_volume(paths.tool, target.path());
    const Latency latency = key_latency(paths.tool, target.path(), keys);

    bool all_ok = true;
    // Prints one row and clears all_ok if the goal is missed. 12 against 10 is 1.20, which is OVER
    // for a goal of 1.15. The unrounded ratio decides, so 1.154 prints as 1.15 and is still OVER.
    // format must take one double.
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
        // The minimal encoding takes the floor's place as the divisor here.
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
    // The goal is an absolute 0 rather than a ratio, since the floor's own count can be 0 and
    // could not be divided by.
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

    // Number 5 is left out above because callgrind prints that section in its own mode.
    if (with_static) {
        std::printf("\n6. The static-pie build (make static), in the same runs as 1 and 4\n");
        std::printf("  %-36s%10s%10s%9s   goal\n", "", "static", "floor", "ratio");
        // Unlike row3, this leaves all_ok alone: the static floor is shown for comparison and sets
        // no goal.
        const auto row_no_goal = [](const char* name, double tool, double floor, const char* format) {
            std::printf("  %-36s", name);
            std::printf(format, tool);
            std::printf(format, floor);
            std::printf("%9.2f\n", tool / floor);
        };
        row_no_goal("start-up, static floor (ms)", median(static_runs.ms), median(static_floor_runs.ms), "%10.3f");
        // A goal of 1.0 asks the static tool to start no slower than the dynamically linked floor,
        // so linking has to win back all the tool's extra work.
        row3("start-up, default floor (ms)", median(static_runs.ms), median(floor_runs.ms), "%10.3f", 1.0);
        std::printf("  %-36s%10.0f%10.0f\n", "  minor page faults, static floor", median(static_runs.faults),
                    median(static_floor_runs.faults));
        row_no_goal("peak resident, static floor (KiB)", median(static_runs.hwm), median(static_floor_runs.hwm),
                    "%10.0f");
        row3("peak resident, default floor (KiB)", median(static_runs.hwm), median(floor_runs.hwm), "%10.0f", 1.0);
    } else {
        std::printf("\n6. The static-pie build: not built here (sanitizers, or no static-pie link)\n");
    }

    // The other build is held to the same start-up and memory goals as the default one, and a miss
    // here also changes the closing line.
    if (with_other) {
        std::printf("\n7. The build given by --tool (%s), in the same runs as 1 and 4\n", paths.other_tool.c_str());
        std::printf("  %-36s%10s%10s%9s   goal\n", "", "--tool", "floor", "ratio");
        row3("start-up (ms)", median(other_runs.ms), median(floor_runs.ms), "%10.3f", 1.15);
        std::printf("  %-36s%10.3f%10.3f\n", "  fastest run (ms)",
                    *std::min_element(other_runs.ms.begin(), other_runs.ms.end()),
                    *std::min_element(floor_runs.ms.begin(), floor_runs.ms.end()));
        std::printf("  %-36s%10.0f%10.0f\n", "  minor page faults, median", median(other_runs.faults),
                    median(floor_runs.faults));
        row3("peak resident, VmHWM, median (KiB)", median(other_runs.hwm), median(floor_runs.hwm), "%10.0f", 1.3);
        std::printf("  %-36s%10.0f%10.0f\n", "  of it anonymous (KiB)", median(other_runs.anonymous),
                    median(floor_runs.anonymous));
    }

    std::printf("\n%s\n", all_ok ? "Every goal is met." : "Some goals are not met.");
    return 0;
}

}  // namespace bench
