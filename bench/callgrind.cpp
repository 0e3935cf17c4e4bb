/*
 * Counts the instructions a build of the tool executes in fixed sessions. Each build is run with
 * no Down key and with a given number of them, both twice, in one temporary directory. The total
 * is read back from the file callgrind writes there, and the difference between the two sessions
 * gives the cost of one key. Totals that differ between the two passes turn the exit status to 1.
 */
#include "callgrind.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "run.h"

namespace bench {

using oracle::Key;

namespace {

std::string find_in_path(const char* name) {
    // The benchmark's own PATH is searched here, because the child is started with a fixed
    // environment (options_for in run.cpp).
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    // fail throws, so no return has to follow.
    fail(std::string(name) + " is not installed");
}

// One run under callgrind: the first screen, `downs` Down keys each sent
// once the previous update is on the screen (so that every key is read,
// handled and shown alone, whatever the timing), then F3, which needs no
// timeout to be told from a lone Esc. The instructions of the whole process.
long long callgrind_run(const std::string& valgrind, const std::string& tool, const std::string& directory,
                        int downs) {
    // Both names are also in ~TargetDirectory's list; rmdir needs an empty directory, so a file
    // added here must be added there.
    const std::string out = directory + "/callgrind.out";
    const std::string log = directory + "/callgrind.log";
    constexpr int slow_ms = 120000;
    {
        // The block ends the session, and with it the pseudo-terminal and its reader thread,
        // before the result is read. callgrind writes its totals when the program exits, so
        // wait_exit has to come first.
        Run s({valgrind, "--tool=callgrind", "--callgrind-out-file=" + out, "--log-file=" + log, tool}, directory);
        s.read_until(first_screen, slow_ms, "first screen");
        oracle::EditorModel editor;
        for (int i = 0; i < downs; ++i) {
            editor.press(Key::down);
            s.send_key(Key::down);
            s.read_until(grid_of(editor), slow_ms, "Down");
        }
        s.send_key(Key::f3);
        if (s.wait_exit(slow_ms) != 0) fail("the tool under callgrind did not end with status 0");
    }
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
        // Whichever of the two lines comes first is taken: "summary: 12345" gives 12345, as atoll
        // skips the blank after the colon.
        if (line.rfind("summary:", 0) == 0 || line.rfind("totals:", 0) == 0) return std::atoll(line.c_str() + line.find(':') + 1);
    }
    fail("no summary in " + out);
}

}  // namespace

int callgrind(const Paths& paths, int downs) {
    const std::string valgrind = find_in_path("valgrind");
    TargetDirectory target(paths);
    print_machine();
    std::printf("5. Instructions (callgrind Ir) of the whole process, each run twice\n");
    bool repeats = true;
    for (const std::string& tool : {paths.tool, paths.other_tool}) {
        if (tool.empty()) continue;
        long long figures[2][2];
        for (int repeat = 0; repeat < 2; ++repeat) {
            figures[0][repeat] = callgrind_run(valgrind, tool, target.path(), 0);
            figures[1][repeat] = callgrind_run(valgrind, tool, target.path(), downs);
        }
        // One mismatch in any build keeps this false for the rest of the loop.
        repeats = repeats && figures[0][0] == figures[0][1] && figures[1][0] == figures[1][1];
        if (!paths.other_tool.empty()) std::printf("  %s\n", tool.c_str());
        std::printf("  %-36s%14s%14s\n", "", "first", "second");
        std::printf("  %-36s%14lld%14lld\n", "start-up, F3", figures[0][0], figures[0][1]);
        const std::string with_keys = "start-up, " + std::to_string(downs) + " x Down, F3";
        std::printf("  %-36s%14lld%14lld\n", with_keys.c_str(), figures[1][0], figures[1][1]);
        // Start-up and exit cancel out: 7500000 with 100 keys less 5000000 without is 25000 per
        // key. downs must not be 0.
        std::printf("  %-36s%14lld\n", "per Down key (difference / keys)", (figures[1][0] - figures[0][0]) / downs);
    }
    std::printf("\n%s\n", repeats ? "The figures repeat exactly." : "The figures do NOT repeat.");
    return repeats ? 0 : 1;
}

}  // namespace bench
