// A pseudo-terminal of the test's own, for what tmux cannot do: a terminal
// that stops reading, one of no size, a process that is no program. The test
// holds the master side (what the terminal reads) and a descriptor of the
// slave side, so that it can read the terminal's modes and tell when its
// output is full.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

class Pty {
public:
    // 0 x 0: a terminal that reports no size, as a serial line does.
    explicit Pty(int columns = 80, int rows = 25);
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    // Runs `child` in a new process, the leader of a new session whose
    // controlling terminal this is, on its standard input, output and error,
    // with the signals and their mask as a login shell has them and no core
    // file; the process ends with status 0 where `child` returns.
    pid_t start(const std::function<void()>& child);

    int master() const { return master_; }
    // The modes the terminal had before anything ran on it, and has now.
    const termios& modes_before() const { return before_; }
    termios modes_now() const;
    // The modes are those it was found with.
    bool restored() const;

    // Reads what the terminal is given until `done` holds for all of it, or
    // `ms` pass, or the process started has ended and what it left has been
    // read.
    bool read_until(const std::function<bool(const std::string& output)>& done, int ms);
    // Reads until `text` has come (after what an earlier call consumed).
    bool read_until(const std::string& text, int ms);
    // Reads whatever comes until nothing has come for `quiet_ms`.
    void read_rest(int quiet_ms);
    // Everything read so far.
    const std::string& output() const { return output_; }

    // The process started has ended (its status is left for a wait).
    bool child_ended() const;

    void type(const std::string& bytes) const;
    void resize(int columns, int rows) const;
    // The terminal takes no more output: a writer would block.
    bool output_full() const;
    // Bytes typed that nobody has read yet: what a shell would read next.
    int waiting_input() const;
    // The same, a line not yet ended counted too (as a shell's line editor,
    // reading byte by byte, would take it): the terminal's line input is
    // off for the count, and back as it was after.
    int waiting_bytes() const;

    // The test's side lets go of the slave, so that the master reads the
    // end once the processes on the terminal have gone.
    void release_slave();
    // The terminal goes away, as when its window is closed.
    void hang_up();

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slave_name_;
    termios before_{};
    std::string output_;
    std::size_t consumed_ = 0;
    pid_t child_ = -1;  // the process started
};

// Whether child `pid` has ended (or is no child), its status kept for
// whoever waits for it.
bool has_ended(pid_t pid);
// The wait status of `pid` once it has ended, or nothing after `ms`.
std::optional<int> wait_status(pid_t pid, int ms);
// The same, bounded: a child still running after `ms` is killed, and -1 given.
int reap(pid_t pid, int ms);

struct PtyOptions {
    // The program and its arguments; empty: the built tool alone.
    std::vector<std::string> argv;
    std::string term = "xterm-256color";
    std::string lang = "C.UTF-8";
    std::string path = "/usr/bin:/bin";
    // More of the environment, NAME=value each.
    std::vector<std::string> environment;
    int columns = 80;
    int rows = 25;
    // The tool as a background job (`vokcolor &` in a shell): in a process
    // group of its own, while the session leader's keeps the terminal.
    bool background = false;
    // Called in the child just before it runs the program.
    std::function<void()> before_exec;
};

// One run of a program, by default the built tool, on a Pty.
class PtyRun : public Pty {
public:
    // Starts the program in `directory` as the session leader of a new
    // terminal, so that the terminal is its controlling one.
    explicit PtyRun(const std::string& directory, const PtyOptions& options = {});
    ~PtyRun();  // kills a program still running

    // The program's process, for signals.
    pid_t pid() const { return tool_pid_; }

    // The wait status once the program has ended, or nothing after `ms`.
    std::optional<int> wait_status(int ms);

private:
    pid_t pid_ = -1;  // the child waited for: the program, or the job's session leader
    pid_t tool_pid_ = -1;
    bool reaped_ = false;
};

// Equal in every mode a program may change.
bool same_modes(const termios& a, const termios& b);
std::string describe_modes(const termios& t);

}  // namespace e2e
