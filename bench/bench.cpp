// The benchmark: the built tool and the floor program, each in a
// pseudo-terminal of its own (80 x 25, TERM=xterm-256color, LANG=C.UTF-8, no
// COLORTERM), in the same directory with the same sample vok.exe. It follows
// their output with a terminal model of its own and prints one table.
//
//   vok_bench              start-up, resident memory, idle cost, output volume, key latency,
//                          and the static-pie build's start-up and memory
//   vok_bench --callgrind  instructions of fixed runs under callgrind, each run twice
//   --runs N               start-up runs of each program (41)
//   --tool PATH            another build of the tool, measured beside the default one
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "callgrind.h"
#include "measures.h"
#include "run.h"

using namespace bench;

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
            paths.other_tool = absolute;
            std::free(absolute);
        }
        return use_callgrind ? callgrind(paths, 100) : benchmark(paths, runs, 200);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vok_bench: %s\n", e.what());
        return 1;
    }
}
