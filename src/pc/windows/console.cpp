#include "pc/windows/console.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <cstring>

#include "pc/emulated/cp437.h"
#include "pc/emulated/geometry.h"
#include "pc/emulated/key_words.h"
#include "pc/emulated/machine.h"
#include "pc/emulated/notice.h"
#include "pc/pc.h"
#include "pc/windows/input.h"
#include "pc/windows/palette.h"

namespace pc::windows {

namespace {

namespace em = emulated;

using emulated::esc_key_word;
constexpr std::uint8_t plain_attribute = 0x07;

using emulated::image_row_of;
using emulated::short_rows;
using Size = emulated::ScreenSize;

struct Console {
    HANDLE in;
    HANDLE out;  // the user's screen buffer
    // A buffer of the tool's own, the window's size, while the run lasts: it
    // has no lines to scroll, so the wheel and the scroll bar cannot move the
    // image away, and the user's buffer is untouched until the end.
    HANDLE own;
    HANDLE drawn;  // where the image goes: `own` while it runs, `out` at the end
    DWORD saved_input_mode;
    CONSOLE_CURSOR_INFO saved_cursor;
    WORD own_attributes;  // the console's colours when the run began
    // The user's buffer's palette when the run began, where the console
    // tells it: Windows keeps one palette for all of a console's buffers,
    // so the VGA one the tool's buffer gets is the user's too until the end.
    bool user_palette_known;
    COLORREF user_palette[16];
    // What the console shows now: the image (or the notice) in `window`.
    bool shown_known;
    bool showing_notice;
    // A size event was read: the tool's buffer is to take its window's size
    // again before the next image, so that it has nothing to scroll.
    bool refit_due;
    COORD refitted;  // the size it was given last, whose own event repaints nothing
    SMALL_RECT window;
    std::uint8_t shown_video[em::video_bytes];
    std::uint8_t shown_cursor_row;
    std::uint8_t shown_cursor_column;
    std::uint16_t buttons;  // the mouse's, down now as the driver heard them
    // The key word of the last key record and how many of its repeats are
    // still to be taken: the next record is read only once they all are,
    // so no count is too large to keep.
    std::uint16_t repeated_key;
    unsigned repeats_left;
    int ended_by;  // the ending's status, once the tool has read it as Esc
};

Console console;
CHAR_INFO cells[em::rows * em::columns];
// Set by the control handler's thread: the status of an ending on its way.
std::atomic<int> ending{0};
HANDLE run_finished;  // the handler of a closing window waits for it

Size window_size(const SMALL_RECT& w) {
    return {w.Right - w.Left + 1, w.Bottom - w.Top + 1};
}

bool same_window(const SMALL_RECT& a, const SMALL_RECT& b) {
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

// Blanks in the console's own colours, in the window's rows from `first_row`
// down and its columns from `first_column` on.
void fill_rows(const SMALL_RECT& w, int first_row, int first_column) {
    const Size size = window_size(w);
    const int width = size.columns - first_column;
    if (width <= 0) return;
    for (int row = first_row; row < size.rows; ++row) {
        const COORD at{static_cast<SHORT>(w.Left + first_column), static_cast<SHORT>(w.Top + row)};
        DWORD n;
        FillConsoleOutputCharacterW(console.drawn, L' ', static_cast<DWORD>(width), at, &n);
        FillConsoleOutputAttribute(console.drawn, console.own_attributes, static_cast<DWORD>(width), at, &n);
    }
}

void show_cursor(bool visible, int column, int row) {
    if (visible) SetConsoleCursorPosition(console.drawn, COORD{static_cast<SHORT>(column), static_cast<SHORT>(row)});
    CONSOLE_CURSOR_INFO info = console.saved_cursor;
    info.bVisible = visible ? TRUE : FALSE;
    SetConsoleCursorInfo(console.drawn, &info);
}

// The notice, word-wrapped to the window, in the console's own colours.
void show_notice(const SMALL_RECT& w) {
    const Size size = window_size(w);
    fill_rows(w, 0, 0);
    emulated::Notice notice;
    // Writing cells moves no cursor, so nothing scrolls: the last row takes
    // the whole width.
    emulated::build_notice(size, {"window", nullptr}, false, notice);
    for (int row = 0; row < notice.line_count; ++row) {
        const emulated::NoticeLine& at = notice.lines[row];
        wchar_t line[emulated::notice_capacity];
        for (std::size_t i = 0; i < at.length; ++i) line[i] = static_cast<unsigned char>(notice.text[at.start + i]);
        DWORD n;
        WriteConsoleOutputCharacterW(console.drawn, line, at.length, COORD{w.Left, static_cast<SHORT>(w.Top + row)}, &n);
    }
    show_cursor(false, 0, 0);
}

// The image at the window's top left, without its row 16 in a window of 24
// rows: attributes as they are, or, for the last image, the plain attribute
// in the console's own colours.
void write_image(const SMALL_RECT& w, bool own_colours) {
    const Size size = window_size(w);
    const int shown_rows = size.rows == short_rows ? short_rows : em::rows;
    for (int row = 0; row < shown_rows; ++row) {
        const int image_row = image_row_of(row, shown_rows);
        for (int column = 0; column < em::columns; ++column) {
            CHAR_INFO& cell = cells[row * em::columns + column];
            if (image_row < 0) {
                cell.Char.UnicodeChar = L' ';
                cell.Attributes = console.own_attributes;
                continue;
            }
            const std::uint8_t* v = em::machine.video + (image_row * em::columns + column) * 2;
            cell.Char.UnicodeChar = static_cast<WCHAR>(emulated::cp437_to_unicode(v[0]));
            cell.Attributes = own_colours && v[1] == plain_attribute ? console.own_attributes : v[1];
        }
    }
    SMALL_RECT region{w.Left, w.Top, static_cast<SHORT>(w.Left + em::columns - 1),
                      static_cast<SHORT>(w.Top + shown_rows - 1)};
    WriteConsoleOutputW(console.drawn, cells, COORD{em::columns, static_cast<SHORT>(shown_rows)}, COORD{0, 0}, &region);
    const int cursor_row = em::cursor_on_screen(em::machine) ? emulated::screen_row_of(em::machine.cursor_row, shown_rows) : -1;
    const bool visible = cursor_row >= 0;
    show_cursor(visible, w.Left + em::machine.cursor_column, w.Top + cursor_row);
}

bool window_now(SMALL_RECT& w) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console.drawn, &info)) return false;
    w = info.srWindow;
    return true;
}

// A window made smaller leaves the buffer as it was, larger than the window,
// which then shows scroll bars and less of the image. Refitted only after a
// size event, in the key wait, from one reading of buffer and window: a
// console changes both in one step, and a window changed later in a step
// of its own comes with an event of its own.
void refit_own_buffer() {
    console.refit_due = false;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (console.drawn != console.own || !GetConsoleScreenBufferInfo(console.own, &info)) return;
    const Size size = window_size(info.srWindow);
    if (info.dwSize.X == size.columns && info.dwSize.Y == size.rows) return;
    const COORD fitted{static_cast<SHORT>(size.columns), static_cast<SHORT>(size.rows)};
    if (SetConsoleScreenBufferSize(console.own, fitted)) console.refitted = fitted;
}

void present() {
    if (console.refit_due) refit_own_buffer();
    SMALL_RECT w;
    if (!window_now(w)) return;
    if (!same_window(w, console.window)) console.shown_known = false;
    console.window = w;
    if (!emulated::image_fits(em::machine.video, window_size(w))) {
        if (!console.showing_notice || !console.shown_known) show_notice(w);
        console.showing_notice = true;
        console.shown_known = true;
        return;
    }
    const bool unchanged = console.shown_known && !console.showing_notice &&
                           std::memcmp(console.shown_video, em::machine.video, sizeof console.shown_video) == 0 &&
                           console.shown_cursor_row == em::machine.cursor_row &&
                           console.shown_cursor_column == em::machine.cursor_column;
    if (unchanged) return;
    if (!console.shown_known || console.showing_notice) {
        // Beyond the image the window shows blanks.
        const Size size = window_size(w);
        fill_rows(w, 0, em::columns);
        fill_rows(w, size.rows == short_rows ? short_rows : em::rows, 0);
    }
    write_image(w, false);
    console.showing_notice = false;
    console.shown_known = true;
    std::memcpy(console.shown_video, em::machine.video, sizeof console.shown_video);
    console.shown_cursor_row = em::machine.cursor_row;
    console.shown_cursor_column = em::machine.cursor_column;
}

std::uint16_t take_key() {
    --console.repeats_left;
    return console.repeated_key;
}

// A mouse record, as the driver's interrupt hears it: at the image cell the
// window shows where the pointer is, none while the notice shows.
void play_mouse(const MOUSE_EVENT_RECORD& r) {
    const Size size = window_size(console.window);
    int row = -1;
    int column = -1;
    if (console.shown_known && !console.showing_notice) {
        row = image_row_of(r.dwMousePosition.Y - console.window.Top, size.rows);
        column = r.dwMousePosition.X - console.window.Left;
        if (row < 0 || column < 0 || column >= em::columns || column >= size.columns) row = column = -1;
    }
    const MouseChange change = mouse_change({r.dwButtonState, r.dwEventFlags, row, column}, console.buttons);
    const auto x = static_cast<std::uint16_t>(column * pc::mouse_cell_size);
    const auto y = static_cast<std::uint16_t>(row * pc::mouse_cell_size);
    for (std::uint16_t button = 0; button < 3; ++button) {
        const auto bit = static_cast<std::uint16_t>(1u << button);
        if ((change.released & bit) != 0) em::mouse_release(button);
        if ((change.pressed & bit) != 0) em::mouse_press(button, x, y);
    }
    if (change.notches != 0) em::mouse_turn_wheel(change.notches, x, y);
    if ((r.dwEventFlags & (MOUSE_WHEELED | MOUSE_HWHEELED)) == 0) {
        console.buttons = static_cast<std::uint16_t>(r.dwButtonState & 7);
    }
}

// The wait of INT 16h: the image goes to the console, then one record is
// read. One at a time, so that whatever was read before has been shown
// before the console's input runs dry.
void read_record() {
    present();
    INPUT_RECORD record;
    DWORD count = 0;
    if (!ReadConsoleInputW(console.in, &record, 1, &count) || count == 0) {
        // The console has gone from under the tool.
        int none = 0;
        ending.compare_exchange_strong(none, hangup_status);
        return;
    }
    switch (record.EventType) {
    case KEY_EVENT: {
        const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
        if (!key.bKeyDown) break;
        const std::uint16_t word =
            bios_key_word({key.wVirtualKeyCode, key.wVirtualScanCode, static_cast<char16_t>(key.uChar.UnicodeChar),
                           key.dwControlKeyState});
        // Under the notice only the endings that write nothing act (Ctrl-C
        // comes as a control event).
        if (word == 0 || (console.showing_notice && !emulated::ends_without_writing(word))) break;
        // A count of 0 is still the one key the record stands for.
        console.repeated_key = word;
        console.repeats_left = key.wRepeatCount > 0 ? key.wRepeatCount : 1;
        break;
    }
    case MOUSE_EVENT: play_mouse(record.Event.MouseEvent); break;
    case WINDOW_BUFFER_SIZE_EVENT: {
        const COORD size = record.Event.WindowBufferSizeEvent.dwSize;
        if (size.X == console.refitted.X && size.Y == console.refitted.Y) console.refitted = COORD{0, 0};
        else console.shown_known = false;
        console.refit_due = true;
        break;
    }
    default: break;
    }
}

bool console_key_ready() {
    return ending.load() != 0 || console.repeats_left != 0;
}

void console_idle() {
    if (console_key_ready()) return;
    read_record();
}

// An ending from the control handler is read as Esc, the one way out that
// writes nothing.
std::uint16_t console_read_key() {
    for (;;) {
        if (const int status = ending.load(); status != 0) {
            console.ended_by = status;
            return esc_key_word;
        }
        if (console.repeats_left != 0) return take_key();
        read_record();
    }
}

// On a thread of its own. The read is woken by a record that means nothing
// to the tool. A closing window ends the process as soon as the handler
// returns, so that handler waits for the run to finish first.
BOOL WINAPI on_control(DWORD type) {
    const bool closing = type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT;
    int none = 0;
    ending.compare_exchange_strong(none, closing ? hangup_status : interrupt_status);
    INPUT_RECORD wake{};
    wake.EventType = FOCUS_EVENT;
    DWORD n;
    WriteConsoleInputW(console.in, &wake, 1, &n);
    if (closing && run_finished != nullptr) WaitForSingleObject(run_finished, 4000);
    return TRUE;
}

// The palette calls, looked up when the tool starts: consoles before
// Windows Vista have none, and there the tool runs in the console's colours.
using BufferInfoCall = BOOL(WINAPI*)(HANDLE, PCONSOLE_SCREEN_BUFFER_INFOEX);
BufferInfoCall get_buffer_info;
BufferInfoCall set_buffer_info;

BufferInfoCall kernel_call(const char* name) {
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr) return nullptr;
    // By way of the one function type GCC lets any other be cast to.
    return reinterpret_cast<BufferInfoCall>(reinterpret_cast<void (*)()>(GetProcAddress(kernel, name)));
}

bool read_palette(HANDLE screen, COLORREF (&colours)[16]) {
    CONSOLE_SCREEN_BUFFER_INFOEX info{};
    info.cbSize = sizeof info;
    if (get_buffer_info == nullptr || !get_buffer_info(screen, &info)) return false;
    std::memcpy(colours, info.ColorTable, sizeof colours);
    return true;
}

// Windows takes the window's end as one past the last here, wine as the
// last: the window read before is put back either way.
void write_palette(HANDLE screen, const COLORREF (&colours)[16]) {
    CONSOLE_SCREEN_BUFFER_INFOEX info{};
    info.cbSize = sizeof info;
    if (get_buffer_info == nullptr || set_buffer_info == nullptr || !get_buffer_info(screen, &info)) return;
    const SMALL_RECT window = info.srWindow;
    std::memcpy(info.ColorTable, colours, sizeof info.ColorTable);
    if (set_buffer_info(screen, &info)) SetConsoleWindowInfo(screen, TRUE, &window);
}

// The PC's brown, AA5500, where the console's own palette has dark yellow.
void give_vga_palette(HANDLE screen) {
    static constexpr Palette vga = vga_console_palette();
    COLORREF colours[16];
    for (int i = 0; i < 16; ++i) colours[i] = vga.colours[i];
    write_palette(screen, colours);
}

// The console's own input and screen, whatever the standard handles are.
HANDLE open_console(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr);
}

// The last image moves what the window showed up out of it, as newlines at
// its bottom row do, so that none of it is lost.
void move_into_scrollback(const SMALL_RECT& w) {
    SetConsoleCursorPosition(console.out, COORD{w.Left, w.Bottom});
    wchar_t lines[256];
    const Size size = window_size(w);
    const int count = size.rows < 256 ? size.rows : 256;
    for (int i = 0; i < count; ++i) lines[i] = L'\n';
    DWORD n;
    WriteConsoleW(console.out, lines, static_cast<DWORD>(count), &n, nullptr);
}

}  // namespace

bool start(const char*& reason) {
    // A parent that ignored Ctrl-C would have the tool ignore it as well.
    SetConsoleCtrlHandler(nullptr, FALSE);
    console.in = open_console(L"CONIN$");
    console.out = open_console(L"CONOUT$");
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (console.in == INVALID_HANDLE_VALUE || console.out == INVALID_HANDLE_VALUE ||
        !GetConsoleMode(console.in, &console.saved_input_mode) || !GetConsoleScreenBufferInfo(console.out, &info) ||
        !GetConsoleCursorInfo(console.out, &console.saved_cursor)) {
        reason = "there is no console";
        return false;
    }
    console.own_attributes = info.wAttributes;
    get_buffer_info = kernel_call("GetConsoleScreenBufferInfoEx");
    set_buffer_info = kernel_call("SetConsoleScreenBufferInfoEx");
    console.user_palette_known = read_palette(console.out, console.user_palette);
    run_finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(on_control, TRUE);
    // Keys and the mouse as records, Ctrl-C as a control event; quick edit
    // off, or a click would select text rather than reach the tool.
    SetConsoleMode(console.in, ENABLE_PROCESSED_INPUT | ENABLE_MOUSE_INPUT | ENABLE_WINDOW_INPUT | ENABLE_EXTENDED_FLAGS);
    console.own = CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                            CONSOLE_TEXTMODE_BUFFER, nullptr);
    console.drawn = console.out;
    if (console.own != INVALID_HANDLE_VALUE) {
        const Size size = window_size(info.srWindow);
        SetConsoleScreenBufferSize(console.own, COORD{static_cast<SHORT>(size.columns), static_cast<SHORT>(size.rows)});
        SetConsoleTextAttribute(console.own, console.own_attributes);
        give_vga_palette(console.own);
        if (SetConsoleActiveScreenBuffer(console.own)) console.drawn = console.own;
    }
    em::machine.crtc_port = pc::color_crtc_port;
    em::machine.mouse.installed = true;
    em::machine.mouse.wheel = true;
    em::key_source = console_read_key;
    em::key_ready = console_key_ready;
    em::idle = console_idle;
    console.shown_known = false;
    return true;
}

int finish(int status) {
    // The last image, a cleared screen or a message, in the console's own
    // colours over the whole window.
    if (console.drawn != console.out) {
        SetConsoleActiveScreenBuffer(console.out);
        console.drawn = console.out;
        CloseHandle(console.own);
        COLORREF now[16];
        if (console.user_palette_known && read_palette(console.out, now) &&
            std::memcmp(now, console.user_palette, sizeof now) != 0) {
            write_palette(console.out, console.user_palette);
        }
    }
    SMALL_RECT w;
    if (window_now(w)) {
        move_into_scrollback(w);
        if (window_now(w)) {
            fill_rows(w, 0, 0);
            write_image(w, true);
        }
    }
    // What is still waiting would otherwise reach the shell.
    FlushConsoleInputBuffer(console.in);
    DWORD mode = console.saved_input_mode;
    if ((mode & ENABLE_QUICK_EDIT_MODE) != 0) mode |= ENABLE_EXTENDED_FLAGS;
    SetConsoleMode(console.in, mode);
    SetConsoleCursorInfo(console.out, &console.saved_cursor);
    if (run_finished != nullptr) SetEvent(run_finished);
    return console.ended_by != 0 ? console.ended_by : status;
}

}  // namespace pc::windows
