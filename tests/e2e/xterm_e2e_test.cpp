// The built tool in a real X terminal emulator, xterm under an X server of
// the test's own: the window's pixels against the colours each cell must
// show, keys and clicks as a person's (XTEST), the bytes written, and the
// window left in its own colours at the end.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "editor_model.h"
#include "pointer_rules.h"
#include "pty_run.h"
#include "support/suite.h"
#include "tmux_run.h"

using namespace e2e;

namespace {

// The packages a run needs, by the program that stands for each.
const char* missing_program() {
    struct Need {
        const char* program;
        const char* package;
    };
    static const Need needs[] = {{"Xvfb", "xvfb"}, {"xterm", "xterm"}, {"xdotool", "xdotool"}, {"xwd", "x11-apps"}};
    for (const Need& n : needs) {
        const std::string command = std::string("command -v ") + n.program + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0) return n.package;
    }
    return nullptr;
}

std::string output_of(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[65536];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// A program started in the background, with its output gone; killed and
// reaped at the end.
class Child {
public:
    Child(const std::vector<std::string>& argv, int keep_fd = -1) {
        // Nothing is allocated between fork and exec.
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_ = fork();
        if (pid_ != 0) return;
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        for (int fd = 3; fd < 256; ++fd) {
            if (fd != keep_fd) close(fd);
        }
        execvp(args[0], args.data());
        _exit(127);
    }
    ~Child() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        if (!wait_until([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, 2000)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    bool started() const { return pid_ > 0; }
    // It has ended; its status stays for the destructor's wait.
    bool ended() const { return pid_ <= 0 || has_ended(pid_); }

private:
    pid_t pid_ = -1;
};

// An X server of the test's own: it picks a free display and says which.
class XServer {
public:
    XServer() {
        int fds[2];
        if (pipe(fds) != 0) return;
        server_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                                 "640x400x24", "-nolisten", "tcp", "-noreset"},
                        fds[1]);
        close(fds[1]);
        std::string number;
        char c;
        // It writes the number once it takes clients.
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (!number.empty()) display_ = ":" + number;
    }
    const std::string& display() const { return display_; }

private:
    std::optional<Child> server_;
    std::string display_;
};

// A picture of a window as xwd writes it, as 0xRRGGBB pixels.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

std::uint32_t big_endian(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

// 8 bits of a colour channel from a pixel, by the channel's mask.
std::uint32_t channel(std::uint32_t pixel, std::uint32_t mask) {
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    const std::uint32_t top = mask >> shift;
    return ((pixel & mask) >> shift) * 255 / top;
}

// An XWD file of a true-colour window (a Z pixmap of 24 or 32 bits a pixel).
std::optional<Picture> parse_xwd(const std::string& file) {
    if (file.size() < 100) return std::nullopt;
    auto field = [&](int i) { return big_endian(file, 4 * static_cast<std::size_t>(i)); };
    const std::uint32_t header_size = field(0), format = field(2), width = field(4), height = field(5),
                        byte_order = field(7), bits = field(11), line = field(12), red = field(14),
                        green = field(15), blue = field(16), colours = field(19);
    if (format != 2 || (bits != 32 && bits != 24) || width == 0 || height == 0) return std::nullopt;
    const std::size_t data = header_size + 12 * static_cast<std::size_t>(colours);
    if (file.size() < data + static_cast<std::size_t>(line) * height) return std::nullopt;
    Picture p;
    p.width = static_cast<int>(width);
    p.height = static_cast<int>(height);
    p.pixels.resize(static_cast<std::size_t>(width) * height);
    const std::size_t bytes = bits / 8;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t at = data + static_cast<std::size_t>(y) * line + x * bytes;
            std::uint32_t v = 0;
            for (std::size_t i = 0; i < bytes; ++i) {
                const std::uint32_t b = static_cast<unsigned char>(file[at + i]);
                v |= byte_order == 0 ? b << (8 * i) : b << (8 * (bytes - 1 - i));
            }
            p.pixels[static_cast<std::size_t>(y) * width + x] =
                channel(v, red) << 16 | channel(v, green) << 8 | channel(v, blue);
        }
    }
    return p;
}

// The theme the window is opened in: a light one, so that a cell left in
// the PC's black would show.
constexpr std::uint32_t window_background = 0xFFFFFF;
constexpr std::uint32_t window_foreground = 0x000000;

// The RGB a terminal colour shows in, in xterm's default palette.
std::uint32_t shown_rgb(int colour, bool foreground) {
    if (colour == oracle::default_color) return foreground ? window_foreground : window_background;
    if (colour & oracle::truecolor_bit) return static_cast<std::uint32_t>(colour & 0xFFFFFF);
    const int rgb = oracle::xterm_palette_rgb(colour);
    return rgb < 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(rgb);
}

std::string hex(std::uint32_t rgb) {
    char text[8];
    std::snprintf(text, sizeof text, "%06X", rgb);
    return text;
}

// What a cell of `want` must look like in the picture: only its two
// colours, the background alone where it shows no glyph, both where it does.
struct CellCheck {
    std::uint32_t fg, bg;
    bool blank;
};

// The cells of the picture (80 x 25 cells filling it) that do not show `want`.
std::string cell_differences(const Picture& p, const expected::Screen& want, oracle::Mode mode,
                             Style (*style)(std::uint8_t, oracle::Mode), int limit = 12) {
    if (p.width % expected::columns != 0 || p.height % expected::rows != 0) {
        return "window of " + std::to_string(p.width) + " x " + std::to_string(p.height) + " pixels";
    }
    const int cw = p.width / expected::columns;
    const int ch = p.height / expected::rows;
    std::string out;
    int found = 0;
    for (int row = 0; row < expected::rows; ++row) {
        for (int column = 0; column < expected::columns; ++column) {
            // xterm draws its own cursor over the cell.
            if (row == want.cursor_row && column == want.cursor_column) continue;
            const expected::Cell& w = want.cells[row][column];
            const Style s = style(w.attribute, mode);
            const CellCheck c{shown_rgb(s.fg, true), shown_rgb(s.bg, false),
                              w.character == ' ' || w.character == 0 || w.character == 0xFF || s.fg == s.bg};
            std::map<std::uint32_t, int> seen;
            for (int y = row * ch; y < (row + 1) * ch; ++y) {
                for (int x = column * cw; x < (column + 1) * cw; ++x) ++seen[p.at(x, y)];
            }
            bool right = true;
            for (const auto& [rgb, count] : seen) right = right && (rgb == c.bg || (!c.blank && rgb == c.fg));
            // A full block shows no background.
            if (!c.blank && w.character != 0xDB) right = right && seen.count(c.bg) != 0 && seen.count(c.fg) != 0;
            if (right) continue;
            if (++found > limit) continue;
            out += std::to_string(row) + "," + std::to_string(column) + ": shows";
            for (const auto& [rgb, count] : seen) out += " " + hex(rgb) + "x" + std::to_string(count);
            out += ", want " + hex(c.bg) + (c.blank ? "" : " and " + hex(c.fg)) + "\n";
        }
    }
    if (found > limit) out += "... " + std::to_string(found - limit) + " more cells differ\n";
    return out;
}

// One run of the tool in an xterm on `display`, 80 x 25 cells with no
// border, so that the window is the cells.
class XtermRun {
public:
    // `before` runs in the window first. F12 prints everything the window
    // holds, scrollback and screen, as plain text into .print.
    XtermRun(const std::string& display, const std::string& directory, bool truecolor,
             const std::string& before = "")
        : display_(display), directory_(directory) {
        const std::string script = "cd " + shell_quote(directory) + " || exit; " + before +
                                   "echo $WINDOWID > .wid.tmp; mv .wid.tmp .wid; " +
                                   (truecolor ? "export COLORTERM=truecolor; " : "") + shell_quote(tool_path()) +
                                   "; echo $? > .rc.tmp; mv .rc.tmp .rc; exec sleep 600";
        xterm_.emplace(std::vector<std::string>{
            "env", "-i", "PATH=/usr/bin:/bin", "HOME=" + directory, "LANG=C.UTF-8", "DISPLAY=" + display,
            "xterm", "-tn", "xterm-256color", "-bg", "white", "-fg", "black", "-b", "0", "-geometry",
            // A bitmap font: two colours to a cell, none blended between.
            "80x25+0+0", "-xrm", "XTerm*cursorBlink: false", "-xrm", "XTerm*renderFont: false", "-xrm",
            "XTerm*VT100.translations: #override <Key>F12: print-everything()", "-xrm",
            "XTerm*printerCommand: cat > " + shell_quote(directory + "/.print.tmp") + " && mv " +
                shell_quote(directory + "/.print.tmp") + " " + shell_quote(directory + "/.print"),
            "-xrm", "XTerm*printAttributes: 0", "-e", "sh", "-c", script});
        wait_until_or_ended([&] { return !slurp(directory + "/.wid").empty(); }, [&] { return xterm_gone(); });
        window_ = slurp(directory + "/.wid");
        while (!window_.empty() && window_.back() == '\n') window_.pop_back();
        // No window manager: the keyboard goes where the pointer is.
        xdotool("mousemove --sync --window " + window_ + " 10 10");
    }
    bool started() const { return !window_.empty(); }

    std::optional<Picture> picture() const {
        return parse_xwd(output_of("DISPLAY=" + display_ + " xwd -silent -nobdrs -id " + window_ + " 2>/dev/null"));
    }
    // Polls until the window shows `want`; the cells that differ, if ever.
    std::string wait_for(const expected::Screen& want, oracle::Mode mode,
                         Style (*style)(std::uint8_t, oracle::Mode) = oracle::style_of) const {
        std::string last = "no picture of the window";
        wait_until_or_ended(
            [&] {
                const std::optional<Picture> p = picture();
                if (p) last = cell_differences(*p, want, mode, style);
                return p && last.empty();
            },
            [&] { return !slurp(directory_ + "/.rc").empty() || xterm_gone(); });
        return last;
    }
    // X key names ("Down", "Return", "Next", "F10"), typed one by one.
    void keys(const std::vector<std::string>& names) const {
        for (const std::string& name : names) xdotool("key " + name);
    }
    // A left click at the middle of a cell.
    void click(int row, int column) const {
        const std::optional<Picture> p = picture();
        if (!p) return;
        const int cw = p->width / expected::columns;
        const int ch = p->height / expected::rows;
        xdotool("mousemove --sync --window " + window_ + " " + std::to_string(column * cw + cw / 2) + " " +
                std::to_string(row * ch + ch / 2) + " click 1");
    }
    // The window made `rows` cells high, as a user drags its edge.
    void resize(int rows) const {
        xdotool("windowsize --sync --usehints " + window_ + " " + std::to_string(expected::columns) + " " +
                std::to_string(rows));
    }
    // What the window holds, scrollback first, as print-everything writes it.
    std::string print_everything() const {
        xdotool("mousemove --sync --window " + window_ + " 10 10 key F12");
        std::string text;
        wait_until_or_ended([&] { return !(text = slurp(directory_ + "/.print")).empty(); },
                            [&] { return xterm_gone(); });
        return text;
    }
    std::optional<int> wait_exit() const {
        std::string rc;
        if (!wait_until_or_ended([&] { return !(rc = slurp(directory_ + "/.rc")).empty(); },
                                 [&] { return xterm_gone(); })) {
            return std::nullopt;
        }
        return std::atoi(rc.c_str());
    }

private:
    bool xterm_gone() const { return !xterm_ || xterm_->ended(); }
    void xdotool(const std::string& arguments) const {
        (void)output_of("DISPLAY=" + display_ + " xdotool " + arguments + " 2>/dev/null");
    }
    std::string display_;
    std::string directory_;
    std::string window_;
    std::optional<Child> xterm_;
};

TEST(Xterm, ColoursKeysClicksAndTheEndInARealTerminal) {
    if (const char* package = missing_program()) GTEST_SKIP() << "needs " << package << " (Debian package)";
    XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    struct Case {
        oracle::Mode mode;
        bool truecolor;
        bool end_by_click;  // on the F10 line of the legend, not the key
    };
    for (const Case c : {Case{oracle::Mode::xterm256, false, false}, Case{oracle::Mode::truecolor, true, true}}) {
        SCOPED_TRACE(c.truecolor ? "COLORTERM=truecolor" : "256 colours");
        TempDir dir;
        write_bytes(dir.file("vok.exe"), sample_target());
        XtermRun run(x.display(), dir.path(), c.truecolor);
        ASSERT_TRUE(run.started()) << "xterm did not start";
        oracle::EditorModel model(sample_target(), oracle::color_set);
        EXPECT_EQ(run.wait_for(expected::editor_screen(expected::color_defaults, 0), c.mode), "");

        run.keys({"Down", "Return", "Next"});
        model.press_all(std::vector{oracle::Key::down, oracle::Key::enter, oracle::Key::page_down});
        EXPECT_EQ(run.wait_for(model.screen(), c.mode), "") << "after Down, Enter, Page Down";
        // A number of the chart: the selected field takes it.
        run.click(20, 47);
        model.press_at(20, 47);
        EXPECT_EQ(run.wait_for(model.screen(), c.mode), "") << "after a click on the chart";

        if (c.end_by_click) {
            // The last letter of "F10 = Write colors to vok.exe".
            const expected::Region f10 = oracle::key_line_region(oracle::key_line_count - 1);
            run.click(f10.first_row, f10.last_column);
            model.press_at(f10.first_row, f10.last_column);
            EXPECT_EQ(model.ending(), oracle::Key::f10);
        } else {
            run.keys({"F10"});
            model.press(oracle::Key::f10);
        }
        EXPECT_EQ(run.wait_exit(), 0);
        EXPECT_EQ(read_bytes(dir.file("vok.exe")), model.written());
        // The cleared screen, in the window's own colours: no PC black left.
        EXPECT_EQ(run.wait_for(expected::blank_screen(), c.mode, oracle::last_image_style_of), "");
    }
}

// xterm brings saved lines back onto the screen as its window grows: they
// go back into the scrollback before the repaint, and no row of the
// tool's goes there, whatever sizes the window passes through.
TEST(Xterm, AResizeKeepsTheUsersLinesInTheScrollback) {
    if (const char* package = missing_program()) GTEST_SKIP() << "needs " << package << " (Debian package)";
    XServer x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    TempDir dir;
    write_bytes(dir.file("vok.exe"), sample_target());
    XtermRun run(x.display(), dir.path(), false,
                 "i=1; while [ $i -le 40 ]; do echo \"line $i before\"; i=$((i+1)); done; ");
    ASSERT_TRUE(run.started()) << "xterm did not start";
    EXPECT_EQ(run.wait_for(expected::editor_screen(expected::color_defaults, 0), oracle::Mode::xterm256), "");
    for (const int rows : {16, 25, 34, 20, 25}) {
        run.resize(rows);
        sleep_ms(400);
    }
    EXPECT_EQ(run.wait_for(expected::editor_screen(expected::color_defaults, 0), oracle::Mode::xterm256), "")
        << "the image after the resizes";
    run.keys({"Escape"});
    EXPECT_EQ(run.wait_exit(), 0);
    const std::string printed = run.print_everything();
    std::string lines;
    for (int i = 1; i <= 40; ++i) lines += "line " + std::to_string(i) + " before\n";
    const std::size_t first = printed.find(lines);
    EXPECT_NE(first, std::string::npos) << printed;
    // Around them only blank lines (the screen the run started with, and the
    // cleared one it left) and the shell's command line.
    for (const char* tool_text : {"vokcolor", "Help screen", "\u2550", "F10", "Esc quits"}) {
        EXPECT_EQ(printed.find(tool_text), std::string::npos) << tool_text << " in:\n" << printed;
    }
}

}  // namespace
