// Files on Windows: one handle, opened so that no other program can write
// the file meanwhile. The block is one read and one write, so nothing is
// buffered here.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstring>

#include "pc/pc.h"

namespace pc {

struct File {
    HANDLE handle;
    wchar_t name[256];  // as asked for, to look it up again before a write
    DWORD volume;
    DWORD index_high;
    DWORD index_low;
};

namespace {

File open_file{INVALID_HANDLE_VALUE, {}, 0, 0, 0};  // one target per run

bool wide_name(const char* name, wchar_t (&to)[256]) {
    const std::size_t length = std::strlen(name);
    if (length >= sizeof to / sizeof to[0]) return false;
    return MultiByteToWideChar(CP_ACP, 0, name, static_cast<int>(length) + 1, to, 256) > 0;
}

// The read-only attribute refuses the open, as on MS-DOS; so does anything
// that is not a plain file (a directory, a device).
constexpr DWORD refused_attributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE;

// The open file is still the one the name stands for: not removed, not
// renamed away, not replaced by another.
bool still_named(const File& file) {
    BY_HANDLE_FILE_INFORMATION now;
    if (!GetFileInformationByHandle(file.handle, &now) || now.nNumberOfLinks == 0) return false;
    const HANDLE named = CreateFileW(file.name, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                     nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (named == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION there;
    const bool same = GetFileInformationByHandle(named, &there) && there.dwVolumeSerialNumber == file.volume &&
                      there.nFileIndexHigh == file.index_high && there.nFileIndexLow == file.index_low;
    CloseHandle(named);
    return same;
}

// Whole items only, as fread and fwrite count them; a short transfer goes on
// until the end of the file or an error.
template <typename Step>
std::size_t whole_items(std::size_t size, std::size_t count, Step step) {
    const std::size_t wanted = size * count;
    std::size_t done = 0;
    while (done < wanted) {
        const std::size_t left = wanted - done;
        const DWORD chunk = left > 0x10000000 ? 0x10000000 : static_cast<DWORD>(left);
        DWORD moved = 0;
        if (!step(done, chunk, moved) || moved == 0) break;
        done += moved;
    }
    return done / size;
}

}  // namespace

OpenResult file_open_update(const char* name) {
    if (open_file.handle != INVALID_HANDLE_VALUE) return {nullptr, OpenStatus::in_use};
    // Windows finds the name without regard to case.
    if (!wide_name(name, open_file.name)) return {nullptr, OpenStatus::not_found};
    const DWORD attributes = GetFileAttributesW(open_file.name);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & refused_attributes) != 0) {
        return {nullptr, OpenStatus::not_found};
    }
    // Others may read it, none may write, rename or remove it until the
    // close: a second run, or the editor running, is refused.
    const HANDLE handle = CreateFileW(open_file.name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        const bool busy = error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
        return {nullptr, busy ? OpenStatus::in_use : OpenStatus::not_found};
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & refused_attributes) != 0) {
        CloseHandle(handle);
        return {nullptr, OpenStatus::not_found};
    }
    open_file.handle = handle;
    open_file.volume = info.dwVolumeSerialNumber;
    open_file.index_high = info.nFileIndexHigh;
    open_file.index_low = info.nFileIndexLow;
    return {&open_file, OpenStatus::opened};
}

int file_seek(File* file, long offset, SeekOrigin origin) {
    const DWORD method = origin == seek_start ? FILE_BEGIN : origin == seek_current ? FILE_CURRENT : FILE_END;
    LARGE_INTEGER distance;
    distance.QuadPart = offset;
    return SetFilePointerEx(file->handle, distance, nullptr, method) ? 0 : -1;
}

std::size_t file_read(void* buffer, std::size_t size, std::size_t count, File* file) {
    if (size == 0 || count == 0) return 0;
    auto* at = static_cast<unsigned char*>(buffer);
    return whole_items(size, count, [&](std::size_t done, DWORD left, DWORD& moved) {
        return ReadFile(file->handle, at + done, left, &moved, nullptr) != 0;
    });
}

// Only into the file the name still stands for.
std::size_t file_write(const void* buffer, std::size_t size, std::size_t count, File* file) {
    if (size == 0 || count == 0 || !still_named(*file)) return 0;
    const auto* at = static_cast<const unsigned char*>(buffer);
    return whole_items(size, count, [&](std::size_t done, DWORD left, DWORD& moved) {
        return WriteFile(file->handle, at + done, left, &moved, nullptr) != 0;
    });
}

int file_flush(File* file) {
    return file->handle != INVALID_HANDLE_VALUE ? 0 : -1;  // nothing is held back
}

int file_sync(File* file) {
    return FlushFileBuffers(file->handle) ? 0 : -1;
}

int file_close(File* file) {
    if (file == nullptr || file->handle == INVALID_HANDLE_VALUE) return 0;
    const bool closed = CloseHandle(file->handle) != 0;
    file->handle = INVALID_HANDLE_VALUE;
    return closed ? 0 : -1;
}

long long file_length(File* file) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file->handle, &size)) return -1;
    return static_cast<long long>(size.QuadPart);
}

}  // namespace pc
