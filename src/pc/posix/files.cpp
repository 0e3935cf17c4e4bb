// Files on POSIX: plain descriptors, checked and locked first. The block is
// one read and one write, so a stream's buffer would only copy it twice.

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
#include <cstring>

#include "pc/pc.h"

namespace pc {

struct File {
    int fd;
    char name[256];  // as asked for, to look it up again before a write
    dev_t device;
    ino_t inode;
};

namespace {

File open_file{-1, {}, 0, 0};  // one target per run: no allocation of our own

// A plain copy: formatted output would bring in a good part of the C library
// for nothing.
bool copy_name(const char* name, char (&to)[256]) {
    const std::size_t length = std::strlen(name);
    if (length >= sizeof to) return false;
    std::memcpy(to, name, length + 1);
    return true;
}

// MS-DOS names are case-blind: take the exact name, else the one entry that
// matches it without regard to case. Several such entries and none exact is
// no match at all, rather than a guess. `exact`, where given, is set to
// what lstat says of an exact name, and `exact_known` to whether it did.
bool resolve_name(const char* name, char (&found)[256], struct stat* exact = nullptr, bool* exact_known = nullptr) {
    struct stat st;
    if (lstat(name, &st) == 0) {
        if (exact != nullptr && exact_known != nullptr) {
            *exact = st;
            *exact_known = true;
        }
        return copy_name(name, found);
    }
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

// No write permission for anyone is MS-DOS's read-only attribute, which
// refuses the open whoever asks, root included.
bool writable_regular(const struct stat& st) {
    return S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

// The open file is still the one the name stands for: not removed, not
// renamed away, not replaced by another. A link or a symbolic link to it
// is the same file.
bool still_named(const File& file) {
    struct stat now;
    if (fstat(file.fd, &now) != 0 || now.st_nlink == 0) return false;
    char path[256];
    struct stat named;
    return resolve_name(file.name, path) && stat(path, &named) == 0 && named.st_dev == file.device &&
           named.st_ino == file.inode;
}

// Whole items only, as fread and fwrite count them; a short transfer goes on
// until the end of the file or an error. `step(done, left)` moves the bytes
// from `done` on, as read or write does.
template <typename Step>
std::size_t whole_items(std::size_t size, std::size_t count, Step step) {
    const std::size_t wanted = size * count;
    std::size_t done = 0;
    while (done < wanted) {
        const ssize_t n = step(done, wanted - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    return done / size;
}

}  // namespace

OpenResult file_open_update(const char* name) {
    if (open_file.fd >= 0) return {nullptr, OpenStatus::in_use};
    char path[256];
    struct stat st;
    bool known = false;
    if (!copy_name(name, open_file.name) || !resolve_name(name, path, &st, &known)) {
        return {nullptr, OpenStatus::not_found};
    }
    // Opening a device can itself act (a tape rewinds, a modem hangs up): what
    // is not a regular file is never opened at all. A symbolic link, or a
    // name found without regard to case, is looked at where it leads.
    if ((!known || S_ISLNK(st.st_mode)) && stat(path, &st) != 0) return {nullptr, OpenStatus::not_found};
    if (!writable_regular(st)) return {nullptr, OpenStatus::not_found};
    // O_NONBLOCK: should the entry have been swapped for a FIFO since, the open
    // still cannot hang; no O_CREAT, no O_TRUNC.
    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {nullptr, OpenStatus::not_found};
    if (fstat(fd, &st) != 0 || !writable_regular(st)) {
        ::close(fd);
        return {nullptr, OpenStatus::not_found};
    }
    // Of the status flags, the open asked for O_NONBLOCK alone: clearing
    // them all takes it off and leaves the rest as they are.
    fcntl(fd, F_SETFL, 0);
    // Another run on the same file would overwrite this one's set. A file
    // system that cannot lock lets the run go on unlocked.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        ::close(fd);
        return {nullptr, OpenStatus::in_use};
    }
    open_file.fd = fd;
    open_file.device = st.st_dev;
    open_file.inode = st.st_ino;
    return {&open_file, OpenStatus::opened};
}

int file_seek(File* file, long offset, SeekOrigin origin) {
    const int whence = origin == seek_start ? SEEK_SET : origin == seek_current ? SEEK_CUR : SEEK_END;
    return lseek(file->fd, static_cast<off_t>(offset), whence) < 0 ? -1 : 0;
}

std::size_t file_read(void* buffer, std::size_t size, std::size_t count, File* file) {
    if (size == 0 || count == 0) return 0;
    auto* at = static_cast<unsigned char*>(buffer);
    return whole_items(size, count, [&](std::size_t done, std::size_t left) { return ::read(file->fd, at + done, left); });
}

// Only into the file the name still stands for: a write into one that was
// removed or replaced meanwhile would be lost, and look like success.
std::size_t file_write(const void* buffer, std::size_t size, std::size_t count, File* file) {
    if (size == 0 || count == 0 || !still_named(*file)) return 0;
    const auto* at = static_cast<const unsigned char*>(buffer);
    return whole_items(size, count, [&](std::size_t done, std::size_t left) { return ::write(file->fd, at + done, left); });
}

int file_flush(File* file) {
    return file->fd >= 0 ? 0 : -1;  // nothing is held back
}

int file_sync(File* file) {
    return fsync(file->fd);
}

int file_close(File* file) {
    if (file == nullptr || file->fd < 0) return 0;
    const int result = ::close(file->fd);  // also releases the lock
    file->fd = -1;
    return result;
}

long long file_length(File* file) {
    struct stat st;
    if (fstat(file->fd, &st) != 0) return -1;
    return static_cast<long long>(st.st_size);
}

}  // namespace pc
