#include "tmux_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "utf8.h"

namespace e2e {

namespace {

std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("popen: " + command);
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

}  // namespace

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool wait_until(const std::function<bool()>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        sleep_ms(10);
    }
    return true;
}

std::string Capture::text_row(int row) const {
    std::string out;
    for (const TermCell& c : cells[row]) append_utf8(out, c.glyph());
    return out;
}

std::string utf8(char32_t c) {
    std::string out;
    append_utf8(out, c);
    return out;
}

std::string shell_quote(const std::string& s) { return quote(s); }

namespace {

std::string differences_by(const Capture& got, const expected::Screen& want, Mode mode, int limit,
                           Style (*style)(std::uint8_t, Mode)) {
    std::string out;
    int found = 0;
    const bool want_hidden = want.cursor_row >= expected::rows || want.cursor_column >= expected::columns;
    if (want_hidden) {
        const bool parked = got.cursor_row == expected::rows - 1 && got.cursor_column == expected::columns - 1;
        if (got.cursor_visible && !(mode == Mode::mono && parked)) out += "cursor: visible, want hidden\n";
    } else if (!got.cursor_visible || got.cursor_row != want.cursor_row || got.cursor_column != want.cursor_column) {
        out += "cursor: " + std::to_string(got.cursor_row) + "," + std::to_string(got.cursor_column) +
               (got.cursor_visible ? "" : " hidden") + ", want " + std::to_string(want.cursor_row) + "," +
               std::to_string(want.cursor_column) + "\n";
    }
    for (int row = 0; row < expected::rows; ++row) {
        for (int column = 0; column < expected::columns; ++column) {
            const expected::Cell& w = want.cells[row][column];
            const TermCell& g = got.cells[row][column];
            const char32_t want_ch = hides_text(w.attribute, mode) ? U' ' : oracle::cp437_glyph(w.character);
            const char32_t got_ch = g.glyph();
            const Style want_style = style(w.attribute, mode);
            if (got_ch == want_ch && g.style == want_style) continue;
            if (++found <= limit) {
                std::string a, b;
                append_utf8(a, got_ch);
                append_utf8(b, want_ch);
                out += std::to_string(row) + "," + std::to_string(column) + ": got '" + a + "' " + oracle::describe(g.style) +
                       ", want '" + b + "' " + oracle::describe(want_style) + "\n";
            }
        }
    }
    if (found > limit) out += "... " + std::to_string(found - limit) + " more cells differ\n";
    return out;
}

}  // namespace

std::string differences(const Capture& got, const expected::Screen& want, Mode mode, int limit) {
    return differences_by(got, want, mode, limit, style_of);
}

std::string last_image_differences(const Capture& got, const expected::Screen& want, Mode mode, int limit) {
    return differences_by(got, want, mode, limit, oracle::last_image_style_of);
}

// VOKCOLOR_TOOL puts another build of the tool in the built one's place: a
// release's binary, for one (scripts/release-check).
std::string tool_path() {
    const char* other = std::getenv("VOKCOLOR_TOOL");
    return other != nullptr && *other != '\0' ? other : VOKCOLOR_BINARY;
}
std::string sample_maker_path() { return VOKCOLOR_SAMPLE_MAKER; }

namespace {

// A server is named after the build whose suite runs it and the process
// that started it, so that a later run can tell which are its own and
// whether their process is gone.
std::string socket_prefix() {
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : tool_path()) hash = (hash ^ c) * 16777619u;
    char text[16];
    std::snprintf(text, sizeof text, "b%08x-", static_cast<unsigned>(hash));
    return "vokcolor-e2e-" + std::string(text);
}

std::string socket_directory() {
    const char* base = std::getenv("TMUX_TMPDIR");
    return std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/tmux-" + std::to_string(getuid());
}

std::atomic<int> next_run{0};
std::mutex servers_lock;
std::vector<std::string> servers;  // those of this process not yet ended

void end_server(const std::string& socket) {
    run("tmux -L " + quote(socket) + " kill-server >/dev/null 2>&1");
    // The server leaves its socket behind when killed: one file per run.
    unlink((socket_directory() + "/" + socket).c_str());
}

// Ends this process's servers once it is gone, whatever ended it (a case
// killed at its timeout runs no destructor): a watcher in a session of its
// own reads a pipe whose other end this process alone holds, to its end.
void watch_servers() {
    static bool watching = false;
    if (watching) return;
    const std::string mine = socket_directory() + "/" + socket_prefix() + std::to_string(getpid()) + "-";
    const std::string watch = "cat >/dev/null; for socket in " + quote(mine) +
                              "*; do if [ -S \"$socket\" ]; then tmux -S \"$socket\" kill-server; rm -f \"$socket\"; fi; done";
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return;
    const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    const long last_fd = std::min(sysconf(_SC_OPEN_MAX), 4096L);
    const pid_t child = fork();
    if (child == 0) {
        // Nothing of the test's stays open in the watcher: a case's terminal
        // would never see its end.
        if (fork() != 0) _exit(0);
        setsid();
        dup2(ends[0], 0);
        dup2(nothing, 1);
        dup2(nothing, 2);
        for (int fd = 3; fd < last_fd; ++fd) close(fd);
        execl("/bin/sh", "sh", "-c", watch.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (child > 0) {
        waitpid(child, nullptr, 0);
        watching = true;
    }
    close(ends[0]);  // ends[1] stays open until this process ends
    if (nothing >= 0) close(nothing);
}

}  // namespace

TmuxRun::Server::Server(std::string name) : socket(std::move(name)) {
    const std::lock_guard<std::mutex> hold(servers_lock);
    servers.push_back(socket);
}

TmuxRun::Server::~Server() {
    end_server(socket);
    const std::lock_guard<std::mutex> hold(servers_lock);
    servers.erase(std::remove(servers.begin(), servers.end(), socket), servers.end());
}

void end_servers() {
    std::vector<std::string> standing;
    {
        const std::lock_guard<std::mutex> hold(servers_lock);
        standing.swap(servers);
    }
    for (const std::string& socket : standing) end_server(socket);
}

void end_abandoned_servers() {
    const std::string prefix = socket_prefix();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(socket_directory(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (pid <= 0 || pid == getpid()) continue;
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        end_server(name);
    }
}

TmuxRun::TmuxRun(const std::string& directory, const RunOptions& o)
    : server_(socket_prefix() + std::to_string(getpid()) + "-" + std::to_string(next_run++)), directory_(directory) {
    // What a run before this one in the same directory recorded: its status
    // would pass for this run's end before the tool had even read its keys.
    for (const char* name : {".rc", ".rc.tmp", ".pid", ".stty-before", ".stty-after"}) {
        std::error_code ignored;
        std::filesystem::remove(directory_ + "/" + name, ignored);
    }
    {
        std::ofstream conf(directory_ + "/.tmux.conf");
        conf << "set -g status off\nset -g escape-time 0\nset -g history-limit " << o.history
             << "\nset -g scroll-on-clear " << (o.scroll_on_clear ? "on" : "off") << "\n";
    }
    std::string env = "env -i PATH=/usr/bin:/bin HOME=" + quote(directory_);
    if (!o.term.empty()) env += " TERM=" + quote(o.term);
    if (!o.colorterm.empty()) env += " COLORTERM=" + quote(o.colorterm);
    if (!o.lang.empty()) env += " LANG=" + quote(o.lang);
    if (!o.extra.empty()) env += " " + o.extra;
    const std::string into = o.workdir.empty() ? "" : "cd " + quote(o.workdir) + " || exit 126; ";
    const std::string inner = "exec 2>&3 3>&-; echo $$ > .pid; " + into + "exec " + (o.runner.empty() ? "" : o.runner + " ") + env + " " + quote(o.tool.empty() ? tool_path() : o.tool) + " " + o.stdin_from;
    // The script's own standard error goes nowhere: a shell reports a child
    // killed by a signal ("Terminated") there, which would land on the
    // screen under test. The tool gets the terminal's, kept on 3.
    // Ctrl-C goes to the whole foreground group: the script must outlive it
    // to record how the tool ended. A trap, unlike ignoring, is not inherited.
    std::string script = "cd " + quote(directory_) + " || exit; exec 3>&2 2>/dev/null; trap : INT; " +
                         "stty -g > .stty-before; ";
    if (!o.before.empty()) script += o.before + "; ";
    if (o.job_control) {
        // The tool is a job of its own, the only process in it, so the stop
        // is seen only once the tool itself has stopped; the script then
        // plays the shell: a report, a prompt, and the command typed there.
        script += "set -m; sh -c " + quote(inner) + "; status=$?; ";
        script += "while case $(kill -l $status 2>/dev/null) in STOP|TSTP|TTIN|TTOU) true;; *) false;; esac; do ";
        script += "printf '[1] + Stopped\\n$ '; read -r command; eval \"$command\"; status=$?; done; ";
    } else {
        script += "sh -c " + quote(inner) + "; status=$?; ";
    }
    script += "stty -g > .stty-after; ";
    if (!o.after.empty()) script += o.after + "; ";
    script += "echo $status > .rc.tmp; mv .rc.tmp .rc; exec sleep 3600";
    tmux("-f " + quote(directory_ + "/.tmux.conf") + " new-session -d -x " + std::to_string(o.width) + " -y " +
         std::to_string(o.height) + " sh -c " + quote(script));
    // Read once: the pane's process outlives the tool (its last image stays
    // up) and ends only with the server, or where the script cannot go on.
    pane_pid_ = std::atoi(tmux("display -p '#{pane_pid}'").c_str());
    watch_servers();
}

TmuxRun::~TmuxRun() = default;

std::string TmuxRun::tmux(const std::string& arguments) const {
    return run("tmux -L " + server_.socket + " " + arguments + " 2>/dev/null");
}

void TmuxRun::keys(const std::vector<std::string>& names) {
    for (const std::string& name : names) tmux("send-keys " + quote(name));
}

void TmuxRun::type(const std::string& bytes) {
    std::string hex;
    char digits[4];
    for (unsigned char c : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", c);
        hex += std::string(" ") + digits;
    }
    tmux("send-keys -H" + hex);
}

void TmuxRun::resize(int width, int height) {
    tmux("resize-window -x " + std::to_string(width) + " -y " + std::to_string(height));
}

Capture parse_capture(const std::string& text, int width, int height) {
    // A row to spare: each line of the text ends in a newline, the last too.
    oracle::Terminal pane(std::max(height, expected::rows) + 1, std::max(width, expected::columns));
    pane.set_newline_returns(true);
    pane.feed(text);
    Capture c;
    c.width = width;
    c.height = height;
    const oracle::Grid& grid = pane.grid();
    for (int row = 0; row < grid.rows; ++row) {
        for (int column = 0; column < grid.columns; ++column) {
            const TermCell& cell = grid.at(row, column);
            if (row < expected::rows && column < expected::columns) {
                c.cells[row][column] = cell;
            } else if (cell.glyph() != U' ' || !(cell.style == Style{})) {
                ++c.marked_beyond;
            }
        }
    }
    return c;
}

std::string TmuxRun::capture_text() const { return tmux("capture-pane -p -e -N"); }

std::string TmuxRun::scrollback_text() const { return tmux("capture-pane -p -S - -E -1"); }

// One call of tmux for both, so that the cursor and the cells are of the
// same moment.
Capture TmuxRun::capture() const {
    const std::string out = tmux(
        "display -p '#{cursor_x} #{cursor_y} #{cursor_flag} #{alternate_on} #{pane_width} #{pane_height}' \\; "
        "capture-pane -p -e -N");
    const std::size_t line_end = out.find('\n');
    std::istringstream state(out.substr(0, line_end));
    int column = 0, row = 0, visible = 1, alternate = 0, width = expected::columns, height = expected::rows;
    state >> column >> row >> visible >> alternate >> width >> height;
    Capture c = parse_capture(line_end == std::string::npos ? std::string() : out.substr(line_end + 1), width, height);
    c.cursor_column = column;
    c.cursor_row = row;
    c.cursor_visible = visible != 0;
    c.alternate_screen = alternate != 0;
    return c;
}

// Once the tool has ended its screen changes no more, but the terminal may
// not yet have read the last of what it wrote.
constexpr int settle_ms = 2000;

bool wait_until_or_ended(const std::function<bool()>& done, const std::function<bool()>& ended, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    bool over = false;
    while (!done()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= end) return false;
        if (!over && ended()) {
            over = true;
            end = std::min(end, now + std::chrono::milliseconds(settle_ms));
        }
        sleep_ms(20);
    }
    return true;
}

bool TmuxRun::ended() const {
    return !slurp(directory_ + "/.rc").empty() || pane_pid_ <= 0 || kill(pane_pid_, 0) != 0;
}

bool TmuxRun::wait_until(const std::function<bool()>& done, int ms) const {
    return wait_until_or_ended(done, [this] { return ended(); }, ms);
}

Capture TmuxRun::wait_for(const std::function<bool(const Capture&)>& ready, int ms) const {
    Capture c;
    wait_until([&] { return ready(c = capture()); }, ms);
    return c;
}

Capture TmuxRun::wait_for_editor(int ms) const {
    return wait_for([](const Capture& c) { return c.text_row(12).find('*') != std::string::npos; }, ms);
}

std::optional<int> TmuxRun::wait_exit(int ms) const {
    std::string rc;
    if (!wait_until([&] { return !(rc = slurp(directory_ + "/.rc")).empty(); }, ms)) return std::nullopt;
    return std::stoi(rc);
}

int TmuxRun::tool_pid(int ms) const {
    std::string pid;
    if (!wait_until([&] { return !(pid = slurp(directory_ + "/.pid")).empty(); }, ms)) return -1;
    return std::stoi(pid);
}

std::string TmuxRun::stty_before() const { return slurp(directory_ + "/.stty-before"); }
std::string TmuxRun::stty_after() const { return slurp(directory_ + "/.stty-after"); }

std::string TmuxRun::pane_tty() const {
    std::string tty = tmux("display -p '#{pane_tty}'");
    while (!tty.empty() && tty.back() == '\n') tty.pop_back();
    return tty;
}

TmuxRun::MouseFlags TmuxRun::mouse_flags() const {
    const std::string out = tmux("display -p '#{mouse_any_flag} #{mouse_sgr_flag}'");
    std::istringstream in(out);
    int any = -1, sgr = -1;
    in >> any >> sgr;
    return {any == 1, sgr == 1};
}

std::string TmuxRun::terminal_modes() const {
    return run("stty -g < " + quote(pane_tty()) + " 2>/dev/null");
}

void TmuxRun::set_terminal_modes(const std::string& modes) const {
    std::string m = modes;
    while (!m.empty() && m.back() == '\n') m.pop_back();
    run("stty " + quote(m) + " < " + quote(pane_tty()) + " 2>/dev/null");
}

void TmuxRun::hang_up() { tmux("kill-pane"); }

int TmuxRun::input_pending() const {
    const std::string tty = pane_tty();
    const int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    int pending = -1;
    if (ioctl(fd, FIONREAD, &pending) != 0) pending = -1;
    close(fd);
    return pending;
}

TempDir::TempDir() {
    char tmpl[] = "/tmp/vokcolor-e2e-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = tmpl;
    chmod(path_.c_str(), 0755);
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::uint8_t> read_bytes(const std::string& path) {
    const std::string s = slurp(path);
    return {s.begin(), s.end()};
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

EntryState entry_state(const std::string& path) {
    EntryState s;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return s;
    s.exists = true;
    s.mode = st.st_mode;
    s.owner = st.st_uid;
    s.group = st.st_gid;
    s.length = S_ISREG(st.st_mode) ? st.st_size : 0;
    if (S_ISREG(st.st_mode)) s.bytes = read_bytes(path);
    return s;
}

std::string describe(const EntryState& s) {
    if (!s.exists) return "no entry";
    char text[96];
    std::snprintf(text, sizeof text, "mode %o owner %u:%u length %lld", s.mode, s.owner, s.group, s.length);
    return text;
}

bool is_root() { return geteuid() == 0; }

bool owned_by_nobody_if_root(const std::string& path) {
    return !is_root() || chown(path.c_str(), 65534, 65534) == 0;
}

}  // namespace e2e
