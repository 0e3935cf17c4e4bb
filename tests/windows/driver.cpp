// Plays a scenario to vokcolor.exe in a console of its own, with no window
// and no terminal: `driver run DIR` makes an 80 x 25 pseudo console and
// starts itself inside it (`driver inside DIR`), which starts the tool beside
// it, writes input records as DIR\script.txt says and reads the screen
// buffer back. Built with MinGW-w64; the suite runs it under wine.
//
// script.txt, one command a line:
//   tool PATH               the program to run, in DIR
//   attribute HEX           the console's colours before the run
//   key VK SCAN CHAR STATE [COUNT]  a key down, COUNT times over in its one
//                           record (decimal, 1 unless given), and up (hex)
//   user-palette            gives the buffer the console starts with a
//                           palette of its own, neither the VGA one nor the
//                           console's first (where the console keeps one)
//   mouse COL ROW BUTTONS FLAGS  a mouse record at a window cell (hex)
//   screen                  once the tool has shown all it read: screenN.bin
//   ctrl-c                  Ctrl-C typed, which the console makes its control event
//   hold NAME               keeps DIR\NAME open for writing, as another program would
//   resize COLUMNS ROWS     the window and the buffer the console shows, to that size
//   window COLUMNS ROWS     the window alone, smaller, the buffer left as it was
//   rename FROM TO          tries to rename DIR\FROM, as another program might
//   end                     waits for the tool to end (also at the end)
// The screens are 80 x 25 cells of a UTF-16 code unit and an attribute
// word, then the cursor's row and column (FFFF FFFF when hidden), all
// little-endian. Beside each, paletteN.txt holds the 16 colours of the
// buffer shown (0xBBGGRR in hex, one line) and sizeN.txt the size of its
// window and of the buffer itself; start-palette.txt and
// final-palette.txt hold those of the buffer the console started with as
// the tool starts and once it has ended. status.txt holds the exit status,
// or "hung".
#define NTDDI_VERSION 0x0A000006
#define _WIN32_WINNT 0x0A00
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {

constexpr SHORT columns = 80;
constexpr SHORT rows = 25;

wchar_t dir[MAX_PATH];

void path_in_dir(wchar_t (&out)[MAX_PATH], const wchar_t* name) {
    std::swprintf(out, MAX_PATH, L"%ls\\%ls", dir, name);
}

DWORD WINAPI drain(void* pipe) {
    char buffer[4096];
    DWORD n;
    while (ReadFile(static_cast<HANDLE>(pipe), buffer, sizeof buffer, &n, nullptr) && n > 0) {
    }
    return 0;
}

// The outer half: the pseudo console, whose output nobody reads but this.
int run_outside(const wchar_t* self, COORD size_of_console) {
    HANDLE input_read, input_write, output_read, output_write;
    if (!CreatePipe(&input_read, &input_write, nullptr, 0) || !CreatePipe(&output_read, &output_write, nullptr, 0)) {
        return 90;
    }
    HPCON console;
    if (FAILED(CreatePseudoConsole(size_of_console, input_read, output_write, 0, &console))) return 91;
    CreateThread(nullptr, 0, drain, output_read, 0, nullptr);

    static unsigned char attribute_list[256];
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attribute_list);
    SIZE_T size = sizeof attribute_list;
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size) ||
        !UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console, sizeof console,
                                   nullptr, nullptr)) {
        return 92;
    }
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.lpAttributeList = attributes;
    static wchar_t command[2 * MAX_PATH + 32];
    std::swprintf(command, sizeof command / sizeof command[0], L"\"%ls\" inside \"%ls\"", self, dir);
    PROCESS_INFORMATION process;
    if (!CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr,
                        &startup.StartupInfo, &process)) {
        return 93;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 94;
    GetExitCodeProcess(process.hProcess, &status);
    ClosePseudoConsole(console);
    return static_cast<int>(status);
}

HANDLE in;
HANDLE out;  // the buffer the console starts with
PROCESS_INFORMATION tool{};
bool tool_started = false;
int screens = 0;

bool tool_running() {
    return tool_started && WaitForSingleObject(tool.hProcess, 0) == WAIT_TIMEOUT;
}

// The tool reads one record at a time and shows its image before each
// read: once a record that means nothing to it has been read, all before it
// has been shown.
void settle() {
    INPUT_RECORD mark{};
    mark.EventType = FOCUS_EVENT;
    DWORD n;
    WriteConsoleInputW(in, &mark, 1, &n);
    for (int i = 0; i < 3000 && tool_running(); ++i) {
        DWORD waiting = 0;
        if (!GetNumberOfConsoleInputEvents(in, &waiting) || waiting == 0) return;
        Sleep(5);
    }
}

void write_le16(std::FILE* f, unsigned value) {
    std::fputc(static_cast<int>(value & 0xFF), f);
    std::fputc(static_cast<int>((value >> 8) & 0xFF), f);
}

// The buffer the console shows now, which need not be the one it started with.
HANDLE active_screen() {
    return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

// The 16 colours of a buffer's palette, as one line of hex, or "none".
void dump_palette(HANDLE screen, const wchar_t* name) {
    CONSOLE_SCREEN_BUFFER_INFOEX info{};
    info.cbSize = sizeof info;
    const bool known = GetConsoleScreenBufferInfoEx(screen, &info) != 0;
    wchar_t path[MAX_PATH];
    path_in_dir(path, name);
    std::FILE* f = _wfopen(path, L"w");
    if (f == nullptr) return;
    if (!known) std::fputs("none", f);
    for (int i = 0; known && i < 16; ++i) {
        std::fprintf(f, "%s%06lX", i > 0 ? " " : "", static_cast<unsigned long>(info.ColorTable[i]));
    }
    std::fputs("\n", f);
    std::fclose(f);
}

// Windows takes the window's end as one past the last here, wine as the
// last: the window read before is put back either way.
void set_user_palette() {
    CONSOLE_SCREEN_BUFFER_INFOEX info{};
    info.cbSize = sizeof info;
    if (!GetConsoleScreenBufferInfoEx(out, &info)) return;
    const SMALL_RECT window = info.srWindow;
    for (int i = 0; i < 16; ++i) info.ColorTable[i] = static_cast<COLORREF>(0x102030 + 0x010101 * i);
    if (SetConsoleScreenBufferInfoEx(out, &info)) SetConsoleWindowInfo(out, TRUE, &window);
}

void dump_screen(const wchar_t* name) {
    static CHAR_INFO cells[rows * columns];
    std::memset(cells, 0, sizeof cells);
    const HANDLE out = active_screen();
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(out, &info);
    const SMALL_RECT window = info.srWindow;
    SMALL_RECT region{window.Left, window.Top, static_cast<SHORT>(window.Left + columns - 1),
                      static_cast<SHORT>(window.Top + rows - 1)};
    ReadConsoleOutputW(out, cells, COORD{columns, rows}, COORD{0, 0}, &region);
    CONSOLE_CURSOR_INFO cursor;
    GetConsoleCursorInfo(out, &cursor);
    CloseHandle(out);
    wchar_t path[MAX_PATH];
    path_in_dir(path, name);
    std::FILE* f = _wfopen(path, L"wb");
    if (f == nullptr) return;
    for (const CHAR_INFO& cell : cells) {
        write_le16(f, cell.Char.UnicodeChar);
        write_le16(f, cell.Attributes);
    }
    const bool shown = cursor.bVisible != 0;
    write_le16(f, shown ? static_cast<unsigned>(info.dwCursorPosition.Y - window.Top) : 0xFFFF);
    write_le16(f, shown ? static_cast<unsigned>(info.dwCursorPosition.X - window.Left) : 0xFFFF);
    std::fclose(f);
}

void write_status(const char* text) {
    wchar_t path[MAX_PATH];
    path_in_dir(path, L"status.txt");
    if (std::FILE* f = _wfopen(path, L"w")) {
        std::fputs(text, f);
        std::fclose(f);
    }
}

void end_tool() {
    if (!tool_started) return;
    tool_started = false;
    char text[32];
    if (WaitForSingleObject(tool.hProcess, 20000) == WAIT_TIMEOUT) {
        TerminateProcess(tool.hProcess, 255);
        WaitForSingleObject(tool.hProcess, 5000);
        std::strcpy(text, "hung");
    } else {
        DWORD status = 0;
        GetExitCodeProcess(tool.hProcess, &status);
        std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(status));
    }
    dump_screen(L"final.bin");
    dump_palette(out, L"final-palette.txt");
    write_status(text);
}

void size_event(int width, int height) {
    INPUT_RECORD resized{};
    resized.EventType = WINDOW_BUFFER_SIZE_EVENT;
    resized.Event.WindowBufferSizeEvent.dwSize = COORD{static_cast<SHORT>(width), static_cast<SHORT>(height)};
    DWORD n;
    WriteConsoleInputW(in, &resized, 1, &n);
}

// Smaller: the window first, as no buffer may be made smaller than its
// window; then the buffer and the window in one call, as a console resizing
// both does, so that a tool reading them never sees the buffer grown and
// its window not yet. The cursor goes to the top left, the one place inside
// any buffer. Wine sends the size event as the buffer changes and none for
// the window, so an event of the driver's follows, as for `window`.
void resize(int width, int height) {
    const HANDLE screen = active_screen();
    CONSOLE_SCREEN_BUFFER_INFOEX info{};
    info.cbSize = sizeof info;
    GetConsoleScreenBufferInfoEx(screen, &info);
    const int old_width = info.srWindow.Right - info.srWindow.Left + 1;
    const int old_height = info.srWindow.Bottom - info.srWindow.Top + 1;
    const SMALL_RECT smaller{0, 0, static_cast<SHORT>((width < old_width ? width : old_width) - 1),
                             static_cast<SHORT>((height < old_height ? height : old_height) - 1)};
    SetConsoleWindowInfo(screen, TRUE, &smaller);
    info.dwSize = COORD{static_cast<SHORT>(width), static_cast<SHORT>(height)};
    info.srWindow = SMALL_RECT{0, 0, static_cast<SHORT>(width - 1), static_cast<SHORT>(height - 1)};
    info.dwCursorPosition = COORD{0, 0};
    SetConsoleScreenBufferInfoEx(screen, &info);
    CloseHandle(screen);
    size_event(width, height);
}

// The window alone made smaller, as wine's console does when its window is:
// the buffer stays as it was, larger than the window.
void shrink_window(int width, int height) {
    const HANDLE screen = active_screen();
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(screen, &info);
    const SMALL_RECT window{0, 0, static_cast<SHORT>(width - 1), static_cast<SHORT>(height - 1)};
    SetConsoleWindowInfo(screen, TRUE, &window);
    CloseHandle(screen);
    size_event(info.dwSize.X, info.dwSize.Y);
}

// The buffer the console shows and its window, as "COLUMNS x ROWS in
// COLUMNS x ROWS".
void dump_size(const wchar_t* name) {
    const HANDLE screen = active_screen();
    CONSOLE_SCREEN_BUFFER_INFO info;
    const bool known = GetConsoleScreenBufferInfo(screen, &info) != 0;
    CloseHandle(screen);
    wchar_t path[MAX_PATH];
    path_in_dir(path, name);
    std::FILE* f = _wfopen(path, L"wb");
    if (f == nullptr) return;
    if (known) {
        std::fprintf(f, "%d x %d in %d x %d\n", info.srWindow.Right - info.srWindow.Left + 1,
                     info.srWindow.Bottom - info.srWindow.Top + 1, info.dwSize.X, info.dwSize.Y);
    }
    std::fclose(f);
}

void write_records(const INPUT_RECORD* records, DWORD count) {
    DWORD n;
    WriteConsoleInputW(in, records, count, &n);
}

void key(unsigned vk, unsigned scan, unsigned character, unsigned state, unsigned count = 1) {
    INPUT_RECORD r[2]{};
    for (int i = 0; i < 2; ++i) {
        r[i].EventType = KEY_EVENT;
        KEY_EVENT_RECORD& k = r[i].Event.KeyEvent;
        k.bKeyDown = i == 0;
        k.wRepeatCount = static_cast<WORD>(i == 0 ? count : 1);
        k.wVirtualKeyCode = static_cast<WORD>(vk);
        k.wVirtualScanCode = static_cast<WORD>(scan);
        k.uChar.UnicodeChar = static_cast<WCHAR>(character);
        k.dwControlKeyState = state;
    }
    write_records(r, 2);
}

void mouse(int column, int row, unsigned buttons, unsigned flags) {
    const HANDLE out = active_screen();
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(out, &info);
    CloseHandle(out);
    INPUT_RECORD r{};
    r.EventType = MOUSE_EVENT;
    r.Event.MouseEvent.dwMousePosition = COORD{static_cast<SHORT>(info.srWindow.Left + column),
                                               static_cast<SHORT>(info.srWindow.Top + row)};
    r.Event.MouseEvent.dwButtonState = buttons;
    r.Event.MouseEvent.dwEventFlags = flags;
    write_records(&r, 1);
}

BOOL WINAPI ignore_control(DWORD) {
    return TRUE;
}

bool start_tool(const char* path) {
    wchar_t program[MAX_PATH];
    MultiByteToWideChar(CP_UTF8, 0, path, -1, program, MAX_PATH);
    static wchar_t command[MAX_PATH + 8];
    std::swprintf(command, sizeof command / sizeof command[0], L"\"%ls\"", program);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    tool_started = CreateProcessW(program, command, nullptr, nullptr, FALSE, 0, nullptr, dir, &startup, &tool) != 0;
    return tool_started;
}

// The inner half: in the pseudo console, beside the tool.
int run_inside() {
    // Ignoring Ctrl-C, as a shell may, passes the ignoring on to the tool,
    // which must take it back; the handler keeps this side alive for both.
    SetConsoleCtrlHandler(nullptr, TRUE);
    SetConsoleCtrlHandler(ignore_control, TRUE);
    in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, 0, nullptr);
    out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                      OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE) return 80;
    wchar_t path[MAX_PATH];
    path_in_dir(path, L"script.txt");
    std::FILE* script = _wfopen(path, L"r");
    if (script == nullptr) return 81;
    char line[MAX_PATH + 32];
    while (std::fgets(line, sizeof line, script) != nullptr) {
        line[std::strcspn(line, "\r\n")] = '\0';
        unsigned a = 0, b = 0, c = 0, d = 0, count = 1;
        int column = 0, row = 0;
        if (std::strncmp(line, "tool ", 5) == 0) {
            dump_palette(out, L"start-palette.txt");
            if (!start_tool(line + 5)) return 82;
        } else if (std::sscanf(line, "attribute %x", &a) == 1) {
            SetConsoleTextAttribute(out, static_cast<WORD>(a));
            CONSOLE_SCREEN_BUFFER_INFO info;
            GetConsoleScreenBufferInfo(out, &info);
            DWORD n;
            const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
            FillConsoleOutputAttribute(out, static_cast<WORD>(a), cells, COORD{0, 0}, &n);
        } else if (std::sscanf(line, "key %x %x %x %x %u", &a, &b, &c, &d, &count) >= 4) {
            key(a, b, c, d, count);
        } else if (std::strcmp(line, "user-palette") == 0) {
            set_user_palette();
        } else if (std::sscanf(line, "mouse %d %d %x %x", &column, &row, &a, &b) == 4) {
            mouse(column, row, a, b);
        } else if (std::strncmp(line, "rename ", 7) == 0) {
            settle();
            char from[MAX_PATH], to[MAX_PATH];
            if (std::sscanf(line + 7, "%259s %259s", from, to) != 2) return 85;
            wchar_t wide_from[MAX_PATH], wide_to[MAX_PATH], path_from[MAX_PATH], path_to[MAX_PATH];
            MultiByteToWideChar(CP_UTF8, 0, from, -1, wide_from, MAX_PATH);
            MultiByteToWideChar(CP_UTF8, 0, to, -1, wide_to, MAX_PATH);
            path_in_dir(path_from, wide_from);
            path_in_dir(path_to, wide_to);
            MoveFileW(path_from, path_to);
        } else if (std::sscanf(line, "resize %d %d", &column, &row) == 2) {
            settle();
            resize(column, row);
        } else if (std::sscanf(line, "window %d %d", &column, &row) == 2) {
            settle();
            shrink_window(column, row);
        } else if (std::strcmp(line, "screen") == 0) {
            settle();
            wchar_t name[32];
            std::swprintf(name, 32, L"palette%d.txt", screens);
            const HANDLE shown = active_screen();
            dump_palette(shown, name);
            CloseHandle(shown);
            std::swprintf(name, 32, L"size%d.txt", screens);
            dump_size(name);
            std::swprintf(name, 32, L"screen%d.bin", screens++);
            dump_screen(name);
        } else if (std::strcmp(line, "ctrl-c") == 0) {
            // Typed rather than generated: wine's pseudo console passes
            // GenerateConsoleCtrlEvent on to no one.
            settle();
            key('C', 0x2E, 0x03, LEFT_CTRL_PRESSED);
        } else if (std::strncmp(line, "hold ", 5) == 0) {
            wchar_t name[MAX_PATH], held[MAX_PATH];
            MultiByteToWideChar(CP_UTF8, 0, line + 5, -1, name, MAX_PATH);
            path_in_dir(held, name);
            if (CreateFileW(held, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr) == INVALID_HANDLE_VALUE) {
                return 84;
            }
        } else if (std::strcmp(line, "end") == 0) {
            end_tool();
        } else if (line[0] != '\0') {
            return 83;
        }
    }
    std::fclose(script);
    end_tool();
    return 0;
}

}  // namespace

// driver run DIR [COLUMNS ROWS], driver inside DIR
int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 2;
    std::wcsncpy(dir, argv[2], MAX_PATH - 1);
    if (std::wcscmp(argv[1], L"run") == 0) {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        COORD size{columns, rows};
        if (argc == 5) size = COORD{static_cast<SHORT>(std::wcstol(argv[3], nullptr, 10)),
                                    static_cast<SHORT>(std::wcstol(argv[4], nullptr, 10))};
        return run_outside(self, size);
    }
    if (std::wcscmp(argv[1], L"inside") == 0) return run_inside();
    return 2;
}
