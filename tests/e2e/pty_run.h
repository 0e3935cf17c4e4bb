// One run of the built tool in a pseudo-terminal of the test's own, for
// what tmux cannot do: a terminal that stops reading. The test holds the
// master side (what the terminal reads) and a descriptor of the slave side,
// so that it can read the terminal's modes and tell when its output is full.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <optional>
#include <string>

namespace e2e {

struct PtyOptions {
    std::string term = "xterm-256color";
    std::string lang = "C.UTF-8";
    int columns = 80;
    int rows = 25;
    // The tool as a background job (`vokcolor &` in a shell): in a process
    // group of its own, while the session leader's keeps the terminal.
    bool background = false;
};

class PtyRun {
public:
    // Starts the tool in `directory` as the session leader of a new
    // terminal, so that the terminal is its controlling one.
    PtyRun(const std::string& directory, const PtyOptions& options = {});
    ~PtyRun();  // kills a tool still running
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;

    // The tool's process, for signals.
    pid_t pid() const { return tool_pid_; }
    // The modes the terminal had before the tool started, and has now.
    const termios& modes_before() const { return before_; }
    termios modes_now() const;

    // Reads what the terminal is given until `text` has come (after what an
    // earlier call consumed), or `ms` pass.
    bool read_until(const std::string& text, int ms);
    // Reads whatever comes until nothing has come for `quiet_ms`.
    void read_rest(int quiet_ms);
    // Everything read so far.
    const std::string& output() const { return output_; }

    void type(const std::string& bytes) const;
    void resize(int columns, int rows) const;
    // The terminal takes no more output: the tool's writes would block.
    bool output_full() const;

    // The wait status once the tool has ended, or nothing after `ms`.
    std::optional<int> wait_status(int ms);

private:
    pid_t pid_ = -1;       // the child waited for: the tool, or the job's session leader
    pid_t tool_pid_ = -1;
    int master_ = -1;
    int slave_ = -1;
    termios before_{};
    std::string output_;
    std::size_t consumed_ = 0;
    bool reaped_ = false;
};

// Equal in every mode a program may change.
bool same_modes(const termios& a, const termios& b);
std::string describe_modes(const termios& t);

}  // namespace e2e
