// What the benchmark measures, each in runs of its own, and the table it
// prints of them.
#pragma once

#include <string>

#include "editor_model.h"
#include "terminal_model.h"

namespace bench {

// The programs measured.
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
    // Another build of the tool (--tool), measured beside this one; empty: none.
    std::string other_tool;
};

// A directory of its own with a sample vok.exe, where the programs run.
class TargetDirectory {
public:
    explicit TargetDirectory(const Paths& paths);
    ~TargetDirectory();
    TargetDirectory(const TargetDirectory&) = delete;
    TargetDirectory& operator=(const TargetDirectory&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The editor's rules, and the screen they give, as the terminal shows it.
inline oracle::Grid grid_of(const oracle::EditorModel& editor) { return oracle::grid_of(editor.screen()); }
extern const oracle::Grid first_screen;

void print_machine();

// Start-up, output volume, key latency, idle cost and memory: the table.
int benchmark(const Paths& paths, int runs, int keys);

}  // namespace bench
