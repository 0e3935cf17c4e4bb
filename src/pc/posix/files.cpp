// Files on POSIX: C library streams over a descriptor that was checked and
// locked first.

// A target past 2 GiB must open and seek where off_t would be 32 bits.
#ifndef _FILE_OFFSET_BITS
#define _FILE_OFFSET_BITS 64
#endif

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "pc/pc.h"

namespace pc {

struct File {
    std::FILE* stream;
};

namespace {

File open_file;  // one target per run: no allocation of our own

// MS-DOS names are case-blind: take the exact name, else the one entry that
// matches it without regard to case. Several such entries and none exact is
// no match at all, rather than a guess.
// A plain copy: formatted output would bring in a good part of the C library
// for nothing.
bool copy_name(const char* name, char (&to)[256]) {
    const std::size_t length = std::strlen(name);
    if (length >= sizeof to) return false;
    std::memcpy(to, name, length + 1);
    return true;
}

bool resolve_name(const char* name, char (&found)[256]) {
    struct stat st;
    if (lstat(name, &st) == 0) return copy_name(name, found);
    DIR* dir = opendir(".");
    if (dir == nullptr) return false;
    int matches = 0;
    while (const dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, name) == 0 && ++matches == 1 && !copy_name(entry->d_name, found)) {
            matches = 2;  // a name that does not fit is no match
        }
    }
    closedir(dir);
    return matches == 1;
}

}  // namespace

OpenResult file_open_update(const char* name) {
    char path[256];
    if (!resolve_name(name, path)) return {nullptr, OpenStatus::not_found};
    // Opening a device can itself act (a tape rewinds, a modem hangs up): what
    // is not a regular file is never opened at all.
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return {nullptr, OpenStatus::not_found};
    // O_NONBLOCK: should the entry have been swapped for a FIFO since, the open
    // still cannot hang; no O_CREAT, no O_TRUNC.
    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {nullptr, OpenStatus::not_found};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {nullptr, OpenStatus::not_found};
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // Another run on the same file would overwrite this one's set. A file
    // system that cannot lock lets the run go on unlocked.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        return {nullptr, OpenStatus::in_use};
    }
    std::FILE* stream = fdopen(fd, "r+b");
    if (stream == nullptr) {
        ::close(fd);
        return {nullptr, OpenStatus::not_found};
    }
    open_file.stream = stream;
    return {&open_file, OpenStatus::opened};
}

int file_seek(File* file, long offset, SeekOrigin origin) {
    const int whence = origin == seek_start ? SEEK_SET : origin == seek_current ? SEEK_CUR : SEEK_END;
    return std::fseek(file->stream, offset, whence);
}

std::size_t file_read(void* buffer, std::size_t size, std::size_t count, File* file) {
    return std::fread(buffer, size, count, file->stream);
}

std::size_t file_write(const void* buffer, std::size_t size, std::size_t count, File* file) {
    return std::fwrite(buffer, size, count, file->stream);
}

int file_flush(File* file) {
    return std::fflush(file->stream);
}

int file_sync(File* file) {
    return fsync(fileno(file->stream));
}

int file_close(File* file) {
    if (file == nullptr || file->stream == nullptr) return 0;
    const int result = std::fclose(file->stream);  // also releases the lock
    file->stream = nullptr;
    return result;
}

long long file_length(File* file) {
    struct stat st;
    if (fstat(fileno(file->stream), &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

}  // namespace pc
