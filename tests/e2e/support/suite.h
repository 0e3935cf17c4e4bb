// What the end-to-end suites share beyond a run of the tool: a watch on the
// target file, the check that a run shows a screen, and (as the suite's
// environment) the end of every server its cases leave.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tmux_run.h"

namespace e2e {

// Test names from the cases' own.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& p) {
    return p.param.name;
}

// Opens, reads or changes of one file in a directory, from the moment the
// watch is set; where the system cannot watch, nothing is ever reported.
class FileWatch {
public:
    FileWatch(const std::string& directory, const std::string& name);
    ~FileWatch();
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    // The events on the file so far, by name ("open", "access", ...).
    std::string events();
    // The opens among them.
    int opens();

private:
    std::string name_;
    int fd_ = -1;
};

// The run comes to show `want` within the patience, or the cells that differ.
::testing::AssertionResult shows(const TmuxRun& run, const expected::Screen& want, Mode mode = Mode::xterm256);

}  // namespace e2e
