// The colour block inside the editor's executable: where it lies, its layout,
// and the run's one copy of it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/pc.h"

inline constexpr const char target_name[] = "vok.exe";
inline constexpr long block_offset = 56329;  // 0xDC09
inline constexpr std::size_t block_size = 28;
inline constexpr int slots_per_set = 7;

// Seven attribute words, each a little-endian 16-bit word in the file.
struct ColorSet {
    std::int16_t slots[slots_per_set];
};
// The monochrome set, then the colour set.
struct ColorBlock {
    ColorSet sets[2];
};

extern ColorBlock color_block;
extern std::int16_t set_index;  // 1 on a colour display, 0 on a monochrome one

enum class LoadStatus : std::uint8_t { loaded, cannot_find, in_use, too_short, cannot_read };

// Opens the target for update and reads the block. Anything but `loaded`
// leaves no stream open and the file untouched.
LoadStatus load_color_block(std::int16_t is_color);
// Writes the whole block back at its place and makes sure it reached the
// disk; false when any step failed.
bool save_color_block();
// Ends the use of the target; false when the move to its end or the close
// failed. Safe to call when no target is open.
bool close_target();

// The file operations the target goes through, so that each can be made to
// fail in a test.
struct TargetFileOps {
    pc::OpenResult (*open_update)(const char* name);
    int (*seek)(pc::File* file, long offset, pc::SeekOrigin origin);
    std::size_t (*read)(void* buffer, std::size_t size, std::size_t count, pc::File* file);
    std::size_t (*write)(const void* buffer, std::size_t size, std::size_t count, pc::File* file);
    int (*flush)(pc::File* file);
    int (*sync)(pc::File* file);
    int (*close)(pc::File* file);
    long long (*length)(pc::File* file);
};
extern TargetFileOps target_file_ops;
extern const TargetFileOps platform_file_ops;
