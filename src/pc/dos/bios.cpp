// The PC's own services on real hardware: the BIOS data area and text video
// memory through far accesses, the BIOS video and keyboard interrupts.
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

}  // namespace pc
