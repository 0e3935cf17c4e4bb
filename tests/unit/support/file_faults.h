// The target's file operations with one of them failing on demand: the
// platform's own, except that the n-th call of a chosen operation fails as
// the C library reports a failure.
#pragma once

#include <cstdint>

#include "control/target.h"

namespace support {

enum class FileOp : std::uint8_t { open, seek, read, write, flush, sync, close, length, count };

struct FileFault {
    FileOp op;
    int call;  // 1: the first call of `op` fails
    // What the failing call gives where a failure has more than one face.
    pc::OpenStatus open_status = pc::OpenStatus::not_found;
    long long length = -1;  // -1: the length cannot be told
};

// Puts the faulty operations in place for its lifetime, counting every call.
class FaultyFileOps {
public:
    explicit FaultyFileOps(const FileFault& fault);
    ~FaultyFileOps();
    FaultyFileOps(const FaultyFileOps&) = delete;
    FaultyFileOps& operator=(const FaultyFileOps&) = delete;
    int calls(FileOp op) const;
};

// True when another open file description can take the file's lock now.
bool lock_is_free(const char* name);

}  // namespace support
