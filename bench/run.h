// One program on a pseudo-terminal of its own (the tests' harness, 80 x 25,
// TERM=xterm-256color, LANG=C.UTF-8, no COLORTERM), its output timed as it
// arrives and followed by a terminal model.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "keys.h"
#include "pty_run.h"
#include "terminal_model.h"

namespace bench {

std::uint64_t now_ns();
[[noreturn]] void fail(const std::string& what);

class PtyReader;

class Run {
public:
    Run(const std::vector<std::string>& argv, const std::string& directory);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    pid_t pid() const { return pty_.pid(); }
    // The clock when the child called execve.
    std::uint64_t exec_ns() const { return exec_[0]; }
    // Minor page faults the child had taken when it called execve.
    long faults_before_exec() const { return static_cast<long>(exec_[1]); }
    std::size_t bytes() const { return bytes_; }
    const oracle::Terminal& model() const { return model_; }

    // Reads until the terminal shows `want`; gives the time the read that
    // completed it returned.
    std::uint64_t read_until(const oracle::Grid& want, int timeout_ms, const char* what);
    // Whatever arrives before `quiet_ms` pass without a byte.
    std::size_t settle(int quiet_ms);
    void send(const std::string& bytes);
    void send_key(oracle::Key key);
    // Reads to the end of the output; the exit status.
    int wait_exit(int timeout_ms);

private:
    std::string differences(const oracle::Grid& want) const;
    // Bytes read, 0 after `timeout_ms` without any, -1 at the end.
    long read_some(int timeout_ms);

    // Shared with the child, which notes the clock and its page faults just
    // before execve, where the process the benchmark times begins: the
    // fork's faults and its own before execve are the benchmark's.
    std::uint64_t* exec_;
    e2e::PtyRun pty_;
    std::unique_ptr<PtyReader> reader_;
    bool ended_ = false;
    std::uint64_t last_read_ns_ = 0;
    std::size_t bytes_ = 0;
    oracle::Terminal model_;
};

}  // namespace bench
