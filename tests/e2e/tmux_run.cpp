#include "tmux_run.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "pc/posix/glyphs.h"
#include "utf8.h"

namespace e2e {

namespace {

// Inside single quotes sh treats only the quote itself specially, so each one closes the word,
// adds an escaped quote and opens it again: it's becomes 'it'\''s'. An empty string becomes '',
// which is still a word.
std::string quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Returns standard output only. The exit status is dropped, so a command that fails looks like one
// that printed little or nothing, and callers have to cope with an empty string.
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

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

constexpr int rgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                         0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
constexpr int xterm[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
constexpr int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

void apply_sgr(Style& s, const std::string& params) {
    std::vector<int> p;
    std::string number;
    for (char c : params + ";") {
        if (c == ';' || c == ':') {
            p.push_back(number.empty() ? 0 : std::stoi(number));
            number.clear();
        } else {
            number += c;
        }
    }
    for (std::size_t i = 0; i < p.size(); ++i) {
        const int v = p[i];
        if (v == 0) s = Style{};
        else if (v == 1) s.bold = true;
        else if (v == 4) s.underline = true;
        else if (v == 5) s.blink = true;
        else if (v == 7) s.reverse = true;
        else if (v == 22) s.bold = false;
        else if (v == 24) s.underline = false;
        else if (v == 25) s.blink = false;
        else if (v == 27) s.reverse = false;
        else if (v >= 30 && v <= 37) s.fg = v - 30;
        else if (v >= 40 && v <= 47) s.bg = v - 40;
        else if (v >= 90 && v <= 97) s.fg = v - 90 + 8;
        else if (v >= 100 && v <= 107) s.bg = v - 100 + 8;
        else if (v == 39) s.fg = -1;
        else if (v == 49) s.bg = -1;
        else if ((v == 38 || v == 48) && i + 1 < p.size()) {
            int colour = -1;
            if (p[i + 1] == 5 && i + 2 < p.size()) {
                colour = p[i + 2];
                i += 2;
            } else if (p[i + 1] == 2 && i + 4 < p.size()) {
                colour = truecolor_bit | (p[i + 2] << 16) | (p[i + 3] << 8) | p[i + 4];
                i += 4;
            }
            (v == 38 ? s.fg : s.bg) = colour;
        }
    }
}

char32_t line_drawing_glyph(char32_t letter) {
    switch (letter) {
    case U'q': return U'─';
    case U'x': return U'│';
    case U'l': return U'┌';
    case U'k': return U'┐';
    case U'm': return U'└';
    case U'j': return U'┘';
    case U'u': return U'┤';
    case U't': return U'├';
    case U'n': return U'┼';
    case U'v': return U'┴';
    case U'w': return U'┬';
    default: return letter;
    }
}

std::string describe(const Style& s) {
    char text[96];
    std::snprintf(text, sizeof text, "fg %X bg %X%s%s%s%s", static_cast<unsigned>(s.fg), static_cast<unsigned>(s.bg),
                  s.bold ? " bold" : "", s.underline ? " underline" : "", s.reverse ? " reverse" : "",
                  s.blink ? " blink" : "");
    return text;
}

}  // namespace

std::string Capture::text_row(int row) const {
    std::string out;
    for (const TermCell& c : cells[row]) append_utf8(out, shown_glyph(c));
    return out;
}

char32_t shown_glyph(const TermCell& cell) { return cell.line_drawing ? line_drawing_glyph(cell.ch) : cell.ch; }

std::string utf8(char32_t c) {
    std::string out;
    append_utf8(out, c);
    return out;
}

std::string shell_quote(const std::string& s) { return quote(s); }

bool hides_text(std::uint8_t attribute, Mode mode) {
    return mode == Mode::mono && (attribute & 0x77) == 0;
}

Style style_of(std::uint8_t attribute, Mode mode) {
    Style s;
    const int fg = attribute & 0x0F;
    const int bg = (attribute >> 4) & 0x07;
    s.blink = (attribute & 0x80) != 0;
    switch (mode) {
    case Mode::truecolor:
        s.fg = truecolor_bit | rgb[fg];
        s.bg = truecolor_bit | rgb[bg];
        break;
    case Mode::xterm256:
        s.fg = xterm[fg];
        s.bg = xterm[bg];
        break;
    case Mode::ansi16:
        s.fg = ansi[fg];
        s.bg = ansi[bg];
        break;
    case Mode::ansi8:
        s.fg = ansi[fg & 7];
        s.bg = ansi[bg];
        s.bold = fg >= 8;
        break;
    case Mode::mono:
        if ((attribute & 0x77) == 0) return Style{};
        s.reverse = (attribute & 0x77) == 0x70;
        s.underline = (fg == 1 || fg == 9) && bg == 0;
        s.bold = (attribute & 0x08) != 0;
        break;
    }
    return s;
}

Style last_image_style_of(std::uint8_t attribute, Mode mode) {
    return attribute == 0x07 ? Style{} : style_of(attribute, mode);
}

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
            char32_t want_ch = hides_text(w.attribute, mode) ? U' ' : pc::posix::cp437_to_unicode(w.character);
            if (want_ch == 0) want_ch = U' ';
            const char32_t got_ch = g.line_drawing ? line_drawing_glyph(g.ch) : g.ch;
            const Style want_style = style(w.attribute, mode);
            if (got_ch == want_ch && g.style == want_style) continue;
            if (++found <= limit) {
                std::string a, b;
                append_utf8(a, got_ch);
                append_utf8(b, want_ch);
                out += std::to_string(row) + "," + std::to_string(column) + ": got '" + a + "' " + describe(g.style) +
                       ", want '" + b + "' " + describe(want_style) + "\n";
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
    return differences_by(got, want, mode, limit, last_image_style_of);
}

std::string tool_path() { return VOKCOLOR_BINARY; }
std::string sample_maker_path() { return VOKCOLOR_SAMPLE_MAKER; }

TmuxRun::TmuxRun(const std::string& directory, const RunOptions& o) : directory_(directory) {
    static std::atomic<int> counter{0};
    socket_ = "vokcolor-e2e-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    {
        std::ofstream conf(directory_ + "/.tmux.conf");
        conf << "set -g status off\nset -g escape-time 0\nset -g history-limit " << o.history
             << "\nset -g scroll-on-clear off\n";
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
    socket_path_ = tmux("display -p '#{socket_path}'");
    while (!socket_path_.empty() && socket_path_.back() == '\n') socket_path_.pop_back();
}

// The path is unlinked only if it contains this run's socket name; an empty answer from tmux in
// the constructor therefore removes nothing.
TmuxRun::~TmuxRun() {
    run("tmux -L " + socket_ + " kill-server >/dev/null 2>&1");
    // The server leaves its socket behind when killed: one file per run.
    if (socket_path_.find(socket_) != std::string::npos) unlink(socket_path_.c_str());
}

// The arguments pass through sh, so callers quote whatever is not plain. Errors are discarded, and
// a server that is gone shows as an empty string.
std::string TmuxRun::tmux(const std::string& arguments) const {
    return run("tmux -L " + socket_ + " " + arguments + " 2>/dev/null");
}

void TmuxRun::keys(const std::vector<std::string>& names) {
    for (const std::string& name : names) tmux("send-keys " + quote(name));
}

// Sent as hex, the bytes cannot be taken for key names: the text Enter arrives as five letters,
// and escape followed by [ goes out as 1b 5b. The unsigned loop variable keeps bytes from 0x80 up
// at two digits.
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

Capture parse_capture(const std::string& text) {
    Capture c;
    Style style;
    bool line_drawing = false;
    int row = 0;
    int column = 0;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        if (b == '\n') {
            ++row;
            column = 0;
            ++i;
        } else if (b == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
            std::size_t j = i + 2;
            while (j < text.size() && !(text[j] >= 0x40 && text[j] <= 0x7E)) ++j;
            if (j < text.size() && text[j] == 'm') apply_sgr(style, text.substr(i + 2, j - i - 2));
            i = j + 1;
        } else if (b == 0x1B) {
            i += 2;
        } else if (b == 0x0E || b == 0x0F) {
            line_drawing = b == 0x0E;
            ++i;
        } else {
            char32_t ch = b;
            int extra = 0;
            if (b >= 0xF0) ch = b & 0x07, extra = 3;
            else if (b >= 0xE0) ch = b & 0x0F, extra = 2;
            else if (b >= 0xC0) ch = b & 0x1F, extra = 1;
            for (int k = 1; k <= extra && i + static_cast<std::size_t>(k) < text.size(); ++k)
                ch = (ch << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
            i += static_cast<std::size_t>(extra) + 1;
            if (row < expected::rows && column < expected::columns) {
                c.cells[row][column] = {ch, line_drawing && ch < 0x80, style};
            } else if (ch != U' ' || !(style == Style{})) {
                ++c.marked_beyond;
            }
            ++column;
        }
    }
    return c;
}

std::string TmuxRun::capture_text() const { return tmux("capture-pane -p -e -N"); }

std::string TmuxRun::scrollback_text() const { return tmux("capture-pane -p -S - -E -1"); }

Capture TmuxRun::capture() const {
    Capture c = parse_capture(capture_text());
    std::istringstream cursor(
        tmux("display -p '#{cursor_x} #{cursor_y} #{cursor_flag} #{alternate_on} #{pane_width} #{pane_height}'"));
    int visible = 1;
    int alternate = 0;
    cursor >> c.cursor_column >> c.cursor_row >> visible >> alternate >> c.width >> c.height;
    c.cursor_visible = visible != 0;
    c.alternate_screen = alternate != 0;
    return c;
}

// The result does not say whether ready held or time ran out, so the caller has to check the
// capture again.
Capture TmuxRun::wait_for(const std::function<bool(const Capture&)>& ready, int ms) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    Capture c = capture();
    while (!ready(c) && std::chrono::steady_clock::now() < end) {
        sleep_ms(20);
        c = capture();
    }
    return c;
}

Capture TmuxRun::wait_for_editor(int ms) const {
    return wait_for([](const Capture& c) { return c.text_row(12).find('*') != std::string::npos; }, ms);
}

// The value is the shell's $?, so a tool killed by a signal gives 128 plus its number, such as 143
// for SIGTERM.
std::optional<int> TmuxRun::wait_exit(int ms) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const std::string rc = slurp(directory_ + "/.rc");
        if (!rc.empty()) return std::stoi(rc);
        if (std::chrono::steady_clock::now() >= end) return std::nullopt;
        sleep_ms(20);
    }
}

// The shell creates .pid before echo fills it, so an empty file counts as not written yet. Returns
// -1 when time runs out.
int TmuxRun::tool_pid(int ms) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const std::string pid = slurp(directory_ + "/.pid");
        if (!pid.empty()) return std::stoi(pid);
        if (std::chrono::steady_clock::now() >= end) return -1;
        sleep_ms(20);
    }
}

std::string TmuxRun::stty_before() const { return slurp(directory_ + "/.stty-before"); }
std::string TmuxRun::stty_after() const { return slurp(directory_ + "/.stty-after"); }

std::string TmuxRun::pane_tty() const {
    std::string tty = tmux("display -p '#{pane_tty}'");
    while (!tty.empty() && tty.back() == '\n') tty.pop_back();
    return tty;
}

// stty acts on its standard input, so redirecting that from the pane's device reaches this
// terminal and not the one the tests run in.
std::string TmuxRun::terminal_modes() const {
    return run("stty -g < " + quote(pane_tty()) + " 2>/dev/null");
}

void TmuxRun::set_terminal_modes(const std::string& modes) const {
    // The output of stty -g ends in a newline, which quoting would make part of the argument.
    std::string m = modes;
    while (!m.empty() && m.back() == '\n') m.pop_back();
    run("stty " + quote(m) + " < " + quote(pane_tty()) + " 2>/dev/null");
}

void TmuxRun::hang_up() { tmux("kill-pane"); }

int TmuxRun::input_pending() const {
    const std::string tty = pane_tty();
    // O_NOCTTY keeps the pane from becoming the test process's controlling terminal. FIONREAD then
    // counts the waiting bytes without taking them from the tool.
    const int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    int pending = -1;
    if (ioctl(fd, FIONREAD, &pending) != 0) pending = -1;
    close(fd);
    return pending;
}

TempDir::TempDir() {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/vokcolor-e2e-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = tmpl;
    // mkdtemp gives access to the owner alone; this lets a tool run as another user enter the
    // directory.
    chmod(path_.c_str(), 0755);
}

TempDir::~TempDir() {
    // A destructor must not throw, so failures to remove are dropped.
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

std::vector<std::uint8_t> sample_target() {
    std::vector<std::uint8_t> bytes(60000, 0);
    std::size_t at = 56329;
    const std::int16_t mono_slots[7] = {0x70, 0x07, 0x70, 0x70, 0x0F, 0x07, 0x70};
    const std::int16_t color_slots[7] = {0x4B, 0x07, 0x17, 0x7F, 0x0F, 0x1A, 0x1A};
    for (const auto* set : {&mono_slots, &color_slots})
        for (std::int16_t w : *set) {
            bytes[at++] = static_cast<std::uint8_t>(w & 0xFF);
            bytes[at++] = static_cast<std::uint8_t>(w >> 8);
        }
    return bytes;
}

}  // namespace e2e
