#include "file_faults.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace support {

namespace {

FileFault fault{FileOp::count, 0};
int call_counts[static_cast<int>(FileOp::count)];

bool fails(FileOp op) {
    return ++call_counts[static_cast<int>(op)] == fault.call && op == fault.op;
}

pc::OpenResult open_update(const char* name) {
    if (fails(FileOp::open)) return {nullptr, fault.open_status};
    return platform_file_ops.open_update(name);
}
int seek(pc::File* file, long offset, pc::SeekOrigin origin) {
    return fails(FileOp::seek) ? -1 : platform_file_ops.seek(file, offset, origin);
}
std::size_t read(void* buffer, std::size_t size, std::size_t count, pc::File* file) {
    return fails(FileOp::read) ? 0 : platform_file_ops.read(buffer, size, count, file);
}
std::size_t write(const void* buffer, std::size_t size, std::size_t count, pc::File* file) {
    return fails(FileOp::write) ? 0 : platform_file_ops.write(buffer, size, count, file);
}
int flush(pc::File* file) {
    return fails(FileOp::flush) ? -1 : platform_file_ops.flush(file);
}
int sync(pc::File* file) {
    return fails(FileOp::sync) ? -1 : platform_file_ops.sync(file);
}
// A failed fclose still ends the stream and releases the descriptor.
int close(pc::File* file) {
    const bool failing = fails(FileOp::close);
    const int result = platform_file_ops.close(file);
    return failing ? -1 : result;
}
long long length(pc::File* file) {
    return fails(FileOp::length) ? fault.length : platform_file_ops.length(file);
}

}  // namespace

FaultyFileOps::FaultyFileOps(const FileFault& f) {
    fault = f;
    for (int& c : call_counts) c = 0;
    target_file_ops = {open_update, seek, read, write, flush, sync, close, length};
}

FaultyFileOps::~FaultyFileOps() {
    target_file_ops = platform_file_ops;
    fault = {FileOp::count, 0};
}

int FaultyFileOps::calls(FileOp op) const { return call_counts[static_cast<int>(op)]; }

bool lock_is_free(const char* name) {
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

}  // namespace support
