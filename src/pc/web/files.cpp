// The target on a web page: the file the user handed to the page, its bytes
// held by the page's script. A write changes the page's copy; the sync is
// where it reaches the user, written in place where the browser lets a page
// write a file it was given, else offered as a download.
#include <emscripten.h>

#include "pc/pc.h"

EM_JS(int, page_has_file, (), { return Module.vokFile ? 1 : 0; });
EM_JS(double, page_file_length, (), { return Module.vokFile.length; });
EM_JS(int, page_file_read, (double at, void* to, int count), {
    const from = Module.vokFile.subarray(at, at + count);
    HEAPU8.set(from, to);
    return from.length;
});
EM_JS(int, page_file_write, (double at, const void* from, int count),
      { return Module.vokWrite(at, HEAPU8.subarray(from, from + count)); });
EM_ASYNC_JS(int, page_file_sync, (), { return await Module.vokSync(); });

namespace pc {

struct File {
    bool open;
    long long position;
};

namespace {

File target{false, 0};  // one target per run

}  // namespace

// The name is the user's choice of file, whatever it is called.
OpenResult file_open_update(const char*) {
    if (target.open) return {nullptr, OpenStatus::in_use};
    if (page_has_file() == 0) return {nullptr, OpenStatus::not_found};
    target = {true, 0};
    return {&target, OpenStatus::opened};
}

int file_seek(File* file, long offset, SeekOrigin origin) {
    const long long base = origin == seek_start ? 0 : origin == seek_current ? file->position : file_length(file);
    if (base + offset < 0) return -1;
    file->position = base + offset;
    return 0;
}

std::size_t file_read(void* buffer, std::size_t size, std::size_t count, File* file) {
    const long long length = file_length(file);
    if (size == 0 || count == 0 || file->position >= length) return 0;
    const long long left = length - file->position;
    const long long wanted = static_cast<long long>(size * count);
    const int n = page_file_read(static_cast<double>(file->position), buffer,
                                 static_cast<int>(wanted < left ? wanted : left));
    file->position += n;
    return static_cast<std::size_t>(n) / size;
}

// Never past the end: the file keeps its length.
std::size_t file_write(const void* buffer, std::size_t size, std::size_t count, File* file) {
    const long long wanted = static_cast<long long>(size * count);
    if (size == 0 || count == 0 || file->position + wanted > file_length(file)) return 0;
    const int n = page_file_write(static_cast<double>(file->position), buffer, static_cast<int>(wanted));
    file->position += n;
    return static_cast<std::size_t>(n) / size;
}

int file_flush(File* file) {
    return file->open ? 0 : -1;  // nothing is held back
}

int file_sync(File* file) {
    return file->open && page_file_sync() == 0 ? 0 : -1;
}

int file_close(File* file) {
    if (file == nullptr || !file->open) return 0;
    file->open = false;
    return 0;
}

long long file_length(File*) {
    return static_cast<long long>(page_file_length());
}

}  // namespace pc
