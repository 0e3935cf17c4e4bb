#include "control/target.h"

ColorBlock color_block = {};
std::int16_t set_index = 0;

const TargetFileOps platform_file_ops = {
    pc::file_open_update, pc::file_seek,  pc::file_read,  pc::file_write,
    pc::file_flush,       pc::file_sync,  pc::file_close, pc::file_length,
};
TargetFileOps target_file_ops = platform_file_ops;

static pc::File* target_stream = nullptr;

static void decode_block(const std::uint8_t (&bytes)[block_size]) {
    std::size_t at = 0;
    for (ColorSet& set : color_block.sets) {
        for (std::int16_t& slot : set.slots) {
            slot = static_cast<std::int16_t>(bytes[at] | (bytes[at + 1] << 8));
            at += 2;
        }
    }
}

static void encode_block(std::uint8_t (&bytes)[block_size]) {
    std::size_t at = 0;
    for (const ColorSet& set : color_block.sets) {
        for (std::int16_t slot : set.slots) {
            const auto word = static_cast<std::uint16_t>(slot);
            bytes[at] = static_cast<std::uint8_t>(word & 0xFF);
            bytes[at + 1] = static_cast<std::uint8_t>(word >> 8);
            at += 2;
        }
    }
}

static bool too_short(long long length) {
    return length >= 0 && length < block_offset + static_cast<long long>(block_size);
}

static LoadStatus give_up(LoadStatus status) {
    target_file_ops.close(target_stream);
    target_stream = nullptr;
    return status;
}

LoadStatus load_color_block(std::int16_t is_color) {
    const pc::OpenResult opened = target_file_ops.open_update(target_name);
    if (opened.file == nullptr) {
        return opened.status == pc::OpenStatus::in_use ? LoadStatus::in_use : LoadStatus::cannot_find;
    }
    target_stream = opened.file;

    // A file too short to hold the block is not the editor: writing the block
    // into it would lengthen it. A length that cannot be told leaves it to the
    // read: a whole block read is a file long enough.
    if (too_short(target_file_ops.length(target_stream))) return give_up(LoadStatus::too_short);

    std::uint8_t bytes[block_size] = {};
    if (target_file_ops.seek(target_stream, block_offset, pc::seek_start) != 0 ||
        target_file_ops.read(bytes, block_size, 1, target_stream) != 1) {
        return give_up(LoadStatus::cannot_read);
    }
    decode_block(bytes);
    set_index = is_color ? 1 : 0;
    return LoadStatus::loaded;
}

bool save_color_block() {
    if (target_stream == nullptr) return false;
    std::uint8_t bytes[block_size];
    encode_block(bytes);
    // Cut short since the load, by some other program: the write would
    // lengthen it.
    if (too_short(target_file_ops.length(target_stream))) return false;
    return target_file_ops.seek(target_stream, block_offset, pc::seek_start) == 0 &&
           target_file_ops.write(bytes, block_size, 1, target_stream) == 1 &&
           target_file_ops.flush(target_stream) == 0 && target_file_ops.sync(target_stream) == 0;
}

bool close_target() {
    if (target_stream == nullptr) return true;
    // The move writes out whatever the stream still holds, so it can fail as
    // a write does.
    const bool moved = target_file_ops.seek(target_stream, 0, pc::seek_end) == 0;
    const bool closed = target_file_ops.close(target_stream) == 0;
    target_stream = nullptr;
    return moved && closed;
}
