// The PC's own services on real hardware: the BIOS data area and text video
// memory through far accesses, the BIOS video and keyboard interrupts, the
// multiplex interrupt's idle call and the mouse driver.
// FS carries the far segment: the compiled code never uses FS, so nothing
// needs restoring, and DS and ES stay on the program's own segment.
#include <cstdint>

#include "pc/pc.h"

namespace pc {

namespace {

std::uint8_t load_far_byte(std::uint16_t segment, std::uint16_t offset) {
    std::uint8_t value;
    asm volatile("movw %w1, %%fs\n\t"
                 "movb %%fs:(%k2), %0"
                 : "=q"(value)
                 : "r"(segment), "r"(static_cast<std::uint32_t>(offset))
                 : "memory");
    return value;
}

constexpr std::uint16_t bios_data_segment = 0x40;
constexpr std::uint16_t bios_data_copy_offset = 0x49;

}  // namespace

void copy_bios_data_area(std::uint8_t (&copy)[bios_data_copy_bytes]) {
    for (int i = 0; i < bios_data_copy_bytes; ++i) {
        copy[i] = load_far_byte(bios_data_segment, static_cast<std::uint16_t>(bios_data_copy_offset + i));
    }
}

void store_video_byte(std::uint16_t segment, std::uint16_t offset, std::uint8_t value) {
    asm volatile("movw %w0, %%fs\n\t"
                 "movb %b2, %%fs:(%k1)"
                 :
                 : "r"(segment), "r"(static_cast<std::uint32_t>(offset)), "q"(value)
                 : "memory");
}

void store_video_word(std::uint16_t segment, std::uint16_t offset, std::uint16_t word) {
    asm volatile("movw %w0, %%fs\n\t"
                 "movw %w2, %%fs:(%k1)"
                 :
                 : "r"(segment), "r"(static_cast<std::uint32_t>(offset)), "r"(word)
                 : "memory");
}

// Some BIOSes lose BP (and DS) in the scroll service; keep both ourselves.
void bios_scroll_up(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top, std::uint8_t left,
                    std::uint8_t bottom, std::uint8_t right) {
    std::uint16_t ax = static_cast<std::uint16_t>(0x0600 | lines);
    std::uint16_t bx = static_cast<std::uint16_t>(attribute << 8);
    std::uint16_t cx = static_cast<std::uint16_t>((top << 8) | left);
    std::uint16_t dx = static_cast<std::uint16_t>((bottom << 8) | right);
    asm volatile("pushw %%ds\n\t"
                 "pushl %%ebp\n\t"
                 "int $0x10\n\t"
                 "popl %%ebp\n\t"
                 "popw %%ds"
                 : "+a"(ax), "+b"(bx), "+c"(cx), "+d"(dx)
                 :
                 : "memory", "cc");
}

void bios_set_cursor(std::uint8_t page, std::uint8_t row, std::uint8_t column) {
    std::uint16_t ax = 0x0200;
    std::uint16_t bx = static_cast<std::uint16_t>(page << 8);
    std::uint16_t dx = static_cast<std::uint16_t>((row << 8) | column);
    asm volatile("pushl %%ebp\n\t"
                 "int $0x10\n\t"
                 "popl %%ebp"
                 : "+a"(ax), "+b"(bx), "+d"(dx)
                 :
                 : "memory", "cc");
}

std::uint16_t bios_read_key() {
    std::uint16_t ax = 0x0000;
    asm volatile("int $0x16" : "+a"(ax) : : "memory", "cc");
    return ax;
}

bool bios_key_ready() {
    std::uint16_t ax = 0x0100;
    std::uint8_t ready;
    asm volatile("int $0x16\n\t"
                 "setnz %1"
                 : "+a"(ax), "=q"(ready)
                 :
                 : "memory", "cc");
    return ready != 0;
}

// Plain DOS answers that no multitasker is there, at once; under one, the
// time goes to the other programs.
void release_time_slice() {
    std::uint16_t ax = 0x1680;
    asm volatile("pushl %%ebp\n\t"
                 "int $0x2F\n\t"
                 "popl %%ebp"
                 : "+a"(ax)
                 :
                 : "bx", "cx", "dx", "si", "di", "memory", "cc");
}

namespace {

struct MouseRegisters {
    std::uint16_t ax, bx, cx, dx;
};

bool mouse_driver = false;

MouseRegisters call_mouse(MouseRegisters r) {
    asm volatile("pushw %%ds\n\t"
                 "pushw %%es\n\t"
                 "pushl %%ebp\n\t"
                 "int $0x33\n\t"
                 "popl %%ebp\n\t"
                 "popw %%es\n\t"
                 "popw %%ds"
                 : "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
                 :
                 : "si", "di", "memory", "cc");
    return r;
}

// Before DOS 3 nothing fills the vector, and many a DOS points it at an IRET
// when no driver is loaded: neither is a driver to call.
bool mouse_vector_set() {
    constexpr std::uint16_t vector_offset = 0x33 * 4;
    std::uint16_t words[2];
    for (int i = 0; i < 2; ++i) {
        const auto at = static_cast<std::uint16_t>(vector_offset + 2 * i);
        words[i] = static_cast<std::uint16_t>(load_far_byte(0, at) | (load_far_byte(0, static_cast<std::uint16_t>(at + 1)) << 8));
    }
    if (words[0] == 0 && words[1] == 0) return false;
    constexpr std::uint8_t iret = 0xCF;
    return load_far_byte(words[1], words[0]) != iret;
}

}  // namespace

MouseReset mouse_reset() {
    if (!mouse_vector_set()) {
        mouse_driver = false;
        return {0, 0};
    }
    const MouseRegisters r = call_mouse({0x0000, 0, 0, 0});
    mouse_driver = r.ax == mouse_installed;
    return {r.ax, r.bx};
}

void mouse_show_cursor() {
    if (mouse_driver) call_mouse({0x0001, 0, 0, 0});
}

void mouse_hide_cursor() {
    if (mouse_driver) call_mouse({0x0002, 0, 0, 0});
}

MousePresses mouse_presses(std::uint16_t button) {
    if (!mouse_driver) return {0, 0, 0, 0};
    const MouseRegisters r = call_mouse({0x0005, button, 0, 0});
    return {static_cast<std::uint16_t>(r.ax & 0xFF), static_cast<std::int16_t>(r.bx), r.cx, r.dx};
}

bool mouse_has_wheel() {
    if (!mouse_driver) return false;
    const MouseRegisters r = call_mouse({0x0011, 0, 0, 0});
    return r.ax == 0x574D && (r.cx & 1) != 0;
}

void mouse_set_text_cursor(std::uint16_t screen_mask, std::uint16_t cursor_mask) {
    if (mouse_driver) call_mouse({0x000A, 0, screen_mask, cursor_mask});
}

}  // namespace pc
