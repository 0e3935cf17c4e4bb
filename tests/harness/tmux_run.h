// One run of the built tool in a real terminal: a tmux server of its own, an
// 80 x 25 window, keys sent as tmux sends them, the screen read back.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "expected_screen.h"
#include "palette.h"
#include "target_layout.h"
#include "terminal_model.h"

namespace e2e {

using oracle::Mode;
using oracle::Style;
using oracle::style_of;
using oracle::hides_text;
using oracle::truecolor_bit;
using TermCell = oracle::Cell;

// A pane as tmux holds it, read back through the terminal model: the image's
// 80 x 25 cells and what lies beyond them.
struct Capture {
    TermCell cells[expected::rows][expected::columns];
    int cursor_row = 0;
    int cursor_column = 0;
    bool cursor_visible = true;
    bool alternate_screen = false;  // the terminal shows its alternate screen
    int width = expected::columns;  // the terminal's size
    int height = expected::rows;
    // Cells outside the 80 x 25 image (in a larger terminal) that show
    // anything but a blank in the default colours.
    int marked_beyond = 0;
    std::string text_row(int row) const;  // the characters of a row, as UTF-8
};

// The character a cell shows, line-drawing letters as their glyphs.
inline char32_t shown_glyph(const TermCell& cell) { return cell.glyph(); }
// The cells of `tmux capture-pane -p -e -N` text of a pane of that size
// (the cursor is not in it).
Capture parse_capture(const std::string& text, int width = expected::columns, int height = expected::rows);

// The cells of a capture that do not show `want` (UTF-8 glyphs, colours by mode).
std::string differences(const Capture& got, const expected::Screen& want, Mode mode, int limit = 12);

// The tool's last image, left on the terminal when it has ended, shows cells
// of attribute 7 in the terminal's own default colours.
using oracle::last_image_style_of;
std::string last_image_differences(const Capture& got, const expected::Screen& want, Mode mode, int limit = 12);

struct RunOptions {
    std::string term = "xterm-256color";  // empty: unset
    std::string colorterm;          // empty: unset
    std::string lang = "C.UTF-8";   // empty: unset
    std::string extra;              // more "NAME=value" words for env
    std::string before;             // shell run in the directory before the tool
    std::string stdin_from;         // a redirection for the tool, e.g. "</dev/null"
    std::string runner;             // a command the tool runs under, e.g. setpriv
    std::string tool;               // the program to run, if not the built one
    std::string workdir;            // where the tool runs, if not the run's directory
    std::string after;              // shell run once the tool has ended, before wait_exit sees it
    // The run script keeps job control, as an interactive shell does: the
    // tool runs as a job of its own, Ctrl-Z stops it for real, and "fg"
    // typed at the prompt shown then resumes it. (Otherwise the tool shares
    // the group of the process tmux started, which is orphaned: the kernel
    // discards the stop signal, and Ctrl-Z stops nothing.)
    bool job_control = false;
    int width = expected::columns;
    int height = expected::rows;
    // Lines the terminal keeps above its screen.
    int history = 0;
    // Whether an erase of the whole screen pushes it into those lines, as in
    // tmux by default (and PuTTY); otherwise it is simply gone, as in xterm.
    bool scroll_on_clear = false;
};

class TmuxRun {
public:
    // Runs the tool in `directory` (it must exist), forgetting what a run
    // there before recorded.
    TmuxRun(const std::string& directory, const RunOptions& options = {});
    ~TmuxRun();
    TmuxRun(const TmuxRun&) = delete;
    TmuxRun& operator=(const TmuxRun&) = delete;

    // tmux key names ("Down", "F10", "Escape", "Enter", "PPage") one by one.
    void keys(const std::vector<std::string>& names);
    // Bytes typed as they are.
    void type(const std::string& bytes);
    void resize(int width, int height);

    Capture capture() const;
    // Whether the tool has ended or never started: its status is recorded,
    // or the pane's process (the script around it) is gone.
    bool ended() const;
    // Polls `done` until it holds (true), `ms` pass, or the tool has ended
    // and its last output has had time to reach the pane (false): a tool
    // that is gone changes nothing more, so a failing case need not wait.
    bool wait_until(const std::function<bool()>& done, int ms) const;
    // The screen as tmux gives it: `capture-pane -p -e -N`, UTF-8 with SGR.
    std::string capture_text() const;
    // The lines that have gone up into the scrollback, plain text.
    std::string scrollback_text() const;
    // Polls until `ready` holds, `ms` pass or the tool has ended (as
    // wait_until); returns the last capture.
    Capture wait_for(const std::function<bool(const Capture&)>& ready, int ms = 5000) const;
    // Waits for the first screen of the editor (the marked first label).
    Capture wait_for_editor(int ms = 5000) const;
    // The tool's exit status once it has ended, or nothing after `ms` or
    // once the pane's process is gone without one.
    std::optional<int> wait_exit(int ms = 5000) const;
    int tool_pid(int ms = 5000) const;
    // `stty -g` just before the tool started and just after it ended.
    std::string stty_before() const;
    std::string stty_after() const;
    const std::string& directory() const { return directory_; }
    // `stty -g` of the terminal now, read from outside it.
    std::string terminal_modes() const;
    // Sets the terminal's modes from outside it (a `stty -g` string), as a
    // shell may when it takes the terminal back.
    void set_terminal_modes(const std::string& modes) const;
    // The pane's mouse modes as tmux keeps them: any mouse reporting asked
    // for (#{mouse_any_flag}), and the SGR form (#{mouse_sgr_flag}).
    struct MouseFlags {
        bool any;
        bool sgr;
    };
    MouseFlags mouse_flags() const;
    // Bytes typed on the terminal that nobody has read yet.
    int input_pending() const;
    // Closes the terminal under the tool, as a closed window or a dropped
    // connection does.
    void hang_up();

private:
    std::string tmux(const std::string& arguments) const;
    std::string pane_tty() const;
    // Ends the server however the constructor or the case using the run
    // ends, since it is destroyed even where the constructor throws.
    struct Server {
        std::string socket;
        explicit Server(std::string name);
        ~Server();
        Server(const Server&) = delete;
        Server& operator=(const Server&) = delete;
    };
    Server server_;
    std::string directory_;
    int pane_pid_ = 0;
};

// Every server of this process's runs that still stands ends: a case that
// failed or the suite ending leaves none behind, however the run was held.
void end_servers();
// Servers of this build's suite whose process ended before it could end
// them (killed at a timeout, crashed) end, and their sockets go.
void end_abandoned_servers();

// Paths of the built programs.
std::string tool_path();
std::string sample_maker_path();

// A fresh directory under the system's temporary one, removed at exit.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Every wait of a suite is for a condition and ends as soon as it holds; the
// limit is only there for a tool that is really wrong, so it can afford to be
// long.
constexpr int patience = 20000;
void sleep_ms(int ms);
// Polls `done` until it holds (true) or `ms` pass (false).
bool wait_until(const std::function<bool()>& done, int ms = patience);
// The same, but false soon after `ended` first holds (the tool is gone, and
// what it wrote has had time to reach the terminal): a failing case need not
// wait out the rest.
bool wait_until_or_ended(const std::function<bool()>& done, const std::function<bool()>& ended, int ms = patience);

// A whole file as it is, or nothing where it cannot be read.
std::string slurp(const std::string& path);

// `s` as one word for sh.
std::string shell_quote(const std::string& s);
std::string utf8(char32_t c);

std::vector<std::uint8_t> read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
using oracle::sample_target;

// What a run must leave as it found it: the kind of entry, mode, owner, length
// and, for a regular file, every byte.
struct EntryState {
    bool exists = false;
    unsigned mode = 0;
    unsigned owner = 0;
    unsigned group = 0;
    long long length = 0;
    std::vector<std::uint8_t> bytes;
    bool operator==(const EntryState&) const = default;
};
EntryState entry_state(const std::string& path);
// All but the bytes, for a message.
std::string describe(const EntryState& state);

bool is_root();
// An owner other than the one who runs the tool, where that can be had, so
// that a change of owner would show.
bool owned_by_nobody_if_root(const std::string& path);

}  // namespace e2e
