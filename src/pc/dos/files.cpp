// Files on MS-DOS: a small buffered stream over INT 21h handles, standing in
// for the C library's FILE. One stream is all a run needs, so it is static.
#include <cstddef>
#include <cstdint>

#include "pc/pc.h"

namespace pc {

namespace {

constexpr std::uint16_t buffer_size = 512;

enum class Mode : std::uint8_t { idle, reading, writing };

}  // namespace

struct File {
    std::uint16_t handle;
    bool open;
    Mode mode;
    std::uint32_t position;      // where the caller's next read or write lands
    std::uint32_t buffer_start;  // file offset of buffer[0]
    std::uint16_t buffer_fill;   // bytes read ahead, or bytes waiting to be written
    std::uint8_t buffer[buffer_size];
};

namespace {

File the_file;

struct Registers {
    std::uint16_t ax, bx, cx, dx;
};

// True when DOS reports a failure (carry set); AX then holds the error code.
bool dos_call(Registers& r) {
    bool failed;
    asm volatile("int $0x21"
                 : "=@ccc"(failed), "+a"(r.ax), "+b"(r.bx), "+c"(r.cx), "+d"(r.dx)
                 :
                 : "memory");
    return failed;
}

// A data offset as DOS takes it in DX: DS is the program's one segment.
std::uint16_t near_offset(const void* p) {
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(p));
}

constexpr std::uint16_t error_invalid_function = 0x01;
constexpr std::uint16_t error_sharing_violation = 0x20;

std::uint8_t dos_major_version() {
    Registers r = {0x3000, 0, 0, 0};
    dos_call(r);
    return static_cast<std::uint8_t>(r.ax & 0xFF);
}

bool share_loaded() {
    Registers r = {0x1000, 0, 0, 0};
    asm volatile("int $0x2F" : "+a"(r.ax) : : "memory", "cc");
    return (r.ax & 0xFF) == 0xFF;
}

// Moves DOS's file pointer; the new position lands in *result.
bool dos_seek(std::uint16_t handle, std::uint8_t method, std::int32_t offset, std::uint32_t* result) {
    const auto raw = static_cast<std::uint32_t>(offset);
    Registers r = {static_cast<std::uint16_t>(0x4200 | method), handle, static_cast<std::uint16_t>(raw >> 16),
                   static_cast<std::uint16_t>(raw & 0xFFFF)};
    if (dos_call(r)) return false;
    if (result != nullptr) *result = (static_cast<std::uint32_t>(r.dx) << 16) | r.ax;
    return true;
}

void dos_close(std::uint16_t handle) {
    Registers r = {0x3E00, handle, 0, 0};
    dos_call(r);
}

// Writes out what the buffer holds for the file; a read-ahead is dropped.
bool write_back(File& file) {
    bool ok = true;
    if (file.mode == Mode::writing && file.buffer_fill > 0) {
        ok = dos_seek(file.handle, 0, static_cast<std::int32_t>(file.buffer_start), nullptr);
        if (ok) {
            Registers r = {0x4000, file.handle, file.buffer_fill, near_offset(file.buffer)};
            ok = !dos_call(r) && r.ax == file.buffer_fill;  // a short count means a full disk
        }
    }
    file.mode = Mode::idle;
    file.buffer_fill = 0;
    return ok;
}

// Reads ahead from the current position; false at the end or on a failure.
bool read_ahead(File& file) {
    file.mode = Mode::idle;
    file.buffer_fill = 0;
    if (!dos_seek(file.handle, 0, static_cast<std::int32_t>(file.position), nullptr)) return false;
    Registers r = {0x3F00, file.handle, buffer_size, near_offset(file.buffer)};
    if (dos_call(r) || r.ax == 0) return false;
    file.mode = Mode::reading;
    file.buffer_start = file.position;
    file.buffer_fill = r.ax;
    return true;
}

}  // namespace

OpenResult file_open_update(const char* name) {
    if (the_file.open) return {nullptr, OpenStatus::in_use};
    // With SHARE loaded, deny others the write while the run edits the file;
    // without it DOS has no locks to offer and the open is plain.
    const bool sharing = dos_major_version() >= 3 && share_loaded();
    Registers r = {static_cast<std::uint16_t>(sharing ? 0x3D22 : 0x3D02), 0, 0, near_offset(name)};
    if (dos_call(r)) {
        return {nullptr, sharing && r.ax == error_sharing_violation ? OpenStatus::in_use : OpenStatus::not_found};
    }
    const std::uint16_t handle = r.ax;

    // A name such as CON or NUL opens a device, never the editor.
    Registers info = {0x4400, handle, 0, 0};
    if (dos_call(info) || (info.dx & 0x80) != 0) {
        dos_close(handle);
        return {nullptr, OpenStatus::not_found};
    }

    the_file.handle = handle;
    the_file.open = true;
    the_file.mode = Mode::idle;
    the_file.position = 0;
    the_file.buffer_start = 0;
    the_file.buffer_fill = 0;
    return {&the_file, OpenStatus::opened};
}

int file_seek(File* file, long offset, SeekOrigin origin) {
    if (file == nullptr || !file->open) return -1;
    if (!write_back(*file)) return -1;
    std::int32_t base = 0;
    if (origin == seek_current) {
        base = static_cast<std::int32_t>(file->position);
    } else if (origin == seek_end) {
        std::uint32_t end;
        if (!dos_seek(file->handle, 2, 0, &end)) return -1;
        base = static_cast<std::int32_t>(end);
    }
    const std::int32_t target = base + static_cast<std::int32_t>(offset);
    if (target < 0) return -1;
    file->position = static_cast<std::uint32_t>(target);
    return 0;
}

std::size_t file_read(void* buffer, std::size_t size, std::size_t count, File* file) {
    if (file == nullptr || !file->open || size == 0 || count == 0) return 0;
    if (file->mode == Mode::writing && !write_back(*file)) return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    const std::size_t wanted = size * count;
    std::size_t done = 0;
    while (done < wanted) {
        const bool buffered = file->mode == Mode::reading && file->position >= file->buffer_start &&
                              file->position < file->buffer_start + file->buffer_fill;
        if (!buffered && !read_ahead(*file)) break;
        const std::uint32_t at = file->position - file->buffer_start;
        std::size_t take = file->buffer_fill - at;
        if (take > wanted - done) take = wanted - done;
        for (std::size_t i = 0; i < take; ++i) out[done + i] = file->buffer[at + i];
        done += take;
        file->position += static_cast<std::uint32_t>(take);
    }
    return done / size;
}

std::size_t file_write(const void* buffer, std::size_t size, std::size_t count, File* file) {
    if (file == nullptr || !file->open || size == 0 || count == 0) return 0;
    const bool continues = file->mode == Mode::writing &&
                           file->position == file->buffer_start + file->buffer_fill;
    if (!continues && !write_back(*file)) return 0;
    if (file->mode != Mode::writing) {
        file->mode = Mode::writing;
        file->buffer_start = file->position;
        file->buffer_fill = 0;
    }
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    const std::size_t wanted = size * count;
    std::size_t done = 0;
    while (done < wanted) {
        if (file->buffer_fill == buffer_size) {
            const std::uint32_t next = file->buffer_start + buffer_size;
            if (!write_back(*file)) break;
            file->mode = Mode::writing;
            file->buffer_start = next;
        }
        file->buffer[file->buffer_fill++] = in[done++];
        ++file->position;
    }
    return done / size;
}

int file_flush(File* file) {
    if (file == nullptr || !file->open) return -1;
    return write_back(*file) ? 0 : -1;
}

int file_sync(File* file) {
    if (file == nullptr || !file->open) return -1;
    if (!write_back(*file)) return -1;
    Registers r = {0x6800, file->handle, 0, 0};
    if (!dos_call(r)) return 0;
    if (r.ax != error_invalid_function) return -1;
    // Before DOS 3.3 there is no commit: closing a duplicate handle makes
    // DOS write the file's buffers and its directory entry.
    Registers dup = {0x4500, file->handle, 0, 0};
    if (dos_call(dup)) return -1;
    Registers close = {0x3E00, dup.ax, 0, 0};
    return dos_call(close) ? -1 : 0;
}

int file_close(File* file) {
    if (file == nullptr || !file->open) return 0;
    const bool written = write_back(*file);
    Registers r = {0x3E00, file->handle, 0, 0};
    const bool closed = !dos_call(r);
    file->open = false;
    return written && closed ? 0 : -1;
}

long long file_length(File* file) {
    if (file == nullptr || !file->open) return -1;
    std::uint32_t end;
    if (!dos_seek(file->handle, 2, 0, &end)) return -1;
    // Back to where the stream stands, though every transfer seeks first.
    dos_seek(file->handle, 0, static_cast<std::int32_t>(file->position), nullptr);
    // Pending bytes past the end on disk belong to the length too.
    std::uint32_t length = end;
    if (file->mode == Mode::writing && file->buffer_start + file->buffer_fill > length) {
        length = file->buffer_start + file->buffer_fill;
    }
    return static_cast<long long>(length);
}

}  // namespace pc
