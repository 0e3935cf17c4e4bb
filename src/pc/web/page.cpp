#include "pc/web/page.h"

#include <emscripten.h>

#include <cstdint>
#include <cstring>

#include "pc/emulated/cp437.h"
#include "pc/emulated/machine.h"
#include "pc/emulated/vga_palette.h"
#include "pc/pc.h"
#include "pc/web/keys.h"

namespace pc::web {

namespace {

namespace em = emulated;

constexpr int cell_count = em::rows * em::columns;

// A cell the page redraws: where, its glyph (all of code page 437 lies in
// Unicode's first plane) and its attribute.
struct Change {
    std::uint16_t cell;
    std::uint16_t glyph;
    std::uint16_t attribute;
};

struct Page {
    bool shown_known;
    std::uint8_t shown[em::video_bytes];
    std::uint8_t shown_cursor_row;
    std::uint8_t shown_cursor_column;
    Change changes[cell_count];
    std::uint16_t keys[64];  // key words read and not yet taken
    int key_first;
    int key_count;
};

Page page;

// What the page's script hears and the PC takes, one number an event: the
// kind in the top byte.
enum EventKind : int { key_event = 1, press_event = 2, release_event = 3, wheel_event = 4 };

}  // namespace

}  // namespace pc::web

// The page's side. `Module` is this instance of the program: the page makes
// one for each file, since the core's state is static.
EM_JS(void, page_draw, (const void* changes, int count, int cursor_row, int cursor_column),
      { Module.vokDraw(changes >> 1, count, cursor_row, cursor_column); });
EM_JS(int, page_take_event, (), { return Module.vokTake(); });
EM_ASYNC_JS(void, page_wait_event, (), { await Module.vokWait(); });
EM_JS(void, page_ended, (int status), { Module.vokEnded(status); });

namespace pc::web {

namespace {

// Only the cells that changed since the page last drew, so that a key costs
// the page a few elements, not two thousand.
void present() {
    int count = 0;
    for (int cell = 0; cell < cell_count; ++cell) {
        const std::uint8_t* now = em::machine.video + cell * 2;
        const std::uint8_t* was = page.shown + cell * 2;
        if (page.shown_known && now[0] == was[0] && now[1] == was[1]) continue;
        page.changes[count++] = {static_cast<std::uint16_t>(cell),
                                 static_cast<std::uint16_t>(emulated::cp437_to_unicode(now[0])), now[1]};
    }
    const bool cursor_moved = !page.shown_known || page.shown_cursor_row != em::machine.cursor_row ||
                              page.shown_cursor_column != em::machine.cursor_column;
    if (count == 0 && !cursor_moved) return;
    std::memcpy(page.shown, em::machine.video, sizeof page.shown);
    page.shown_cursor_row = em::machine.cursor_row;
    page.shown_cursor_column = em::machine.cursor_column;
    page.shown_known = true;
    const bool visible = em::cursor_on_screen(em::machine);
    page_draw(page.changes, count, visible ? em::machine.cursor_row : -1, visible ? em::machine.cursor_column : -1);
}

void push_key(std::uint16_t word) {
    constexpr int capacity = sizeof page.keys / sizeof page.keys[0];
    if (word == 0 || page.key_count == capacity) return;  // the BIOS beeps and drops it too
    page.keys[(page.key_first + page.key_count) % capacity] = word;
    ++page.key_count;
}

std::uint16_t pop_key() {
    constexpr int capacity = sizeof page.keys / sizeof page.keys[0];
    const std::uint16_t word = page.keys[page.key_first];
    page.key_first = (page.key_first + 1) % capacity;
    --page.key_count;
    return word;
}

// An event as the keyboard buffer or the driver's interrupt hears it.
// Positions come as cells of the image, the pointer's buttons as the
// driver numbers them.
void play(int event) {
    const int kind = event >> 24;
    const auto row = static_cast<std::uint16_t>(((event >> 8) & 0xFF) * mouse_cell_size);
    const auto column = static_cast<std::uint16_t>((event & 0xFF) * mouse_cell_size);
    const auto button = static_cast<std::uint16_t>((event >> 16) & 0xFF);
    switch (kind) {
    case key_event: push_key(static_cast<std::uint16_t>(event & 0xFFFF)); break;
    case press_event: em::mouse_press(button, column, row); break;
    case release_event: em::mouse_release(button); break;
    // A notch down is 1, up 2.
    case wheel_event: em::mouse_turn_wheel(button == 1 ? 1 : -1, column, row); break;
    default: break;
    }
}

// Whatever the page has heard since the last look; whether there was any.
bool take_events() {
    bool any = false;
    for (int event = page_take_event(); event >= 0; event = page_take_event()) {
        play(event);
        any = true;
    }
    return any;
}

// The wait: the image goes to the page, then the program sleeps until the
// page hears something.
void wait_for_event() {
    present();
    page_wait_event();
    take_events();
}

std::uint16_t page_read_key() {
    for (;;) {
        take_events();
        if (page.key_count != 0) return pop_key();
        wait_for_event();
    }
}

bool page_key_ready() {
    take_events();
    return page.key_count != 0;
}

// A program polling the keyboard and the mouse gives its time up here.
void page_idle() {
    if (!take_events()) wait_for_event();
}

}  // namespace

void start() {
    em::machine.crtc_port = color_crtc_port;
    em::machine.mouse.installed = true;
    em::machine.mouse.wheel = true;
    em::key_source = page_read_key;
    em::key_ready = page_key_ready;
    em::idle = page_idle;
}

void finish(int status) {
    present();
    page_ended(status);
}

}  // namespace pc::web

// The page asks what a key event means before it decides whether the
// browser may have it too: a pure call, made while the program sleeps.
namespace {
char key_text[32];
char code_text[32];
}  // namespace

extern "C" {
EMSCRIPTEN_KEEPALIVE char* web_key_text() { return key_text; }
EMSCRIPTEN_KEEPALIVE char* web_code_text() { return code_text; }
EMSCRIPTEN_KEEPALIVE int web_key_word(int modifiers) {
    return pc::web::bios_key_word(key_text, code_text, static_cast<unsigned>(modifiers));
}
}

// The page's colours, as every platform that chooses its own shows them.
static_assert(sizeof(pc::emulated::Rgb) == 3, "the page reads the palette as 48 bytes");
extern "C" EMSCRIPTEN_KEEPALIVE const void* web_palette() { return pc::emulated::vga_palette; }
