#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "control/target.h"
#include "support.h"

using namespace support;

namespace {

constexpr std::int16_t mono[7] = {0x0070, 0x0007, 0x0123, -1, 0x000F, 0x7F00, 0x0070};
constexpr std::int16_t color[7] = {0x004B, 0x0007, 0x0017, 0x007F, -32768, 0x001A, 0x001A};
constexpr std::size_t kLength = 60000;

class Target : public ::testing::Test {
protected:
    void SetUp() override { reset_machine(true); }
    ScratchDir dir;
};

}  // namespace

TEST_F(Target, LoadsBothSetsWholeAndPicksOneByTheDisplay) {
    write_file("vok.exe", make_target_bytes(kLength, block_of_sets(mono, color)));
    for (const std::int16_t is_color : {0, 1}) {
        color_block = {};
        ASSERT_EQ(load_color_block(is_color), LoadStatus::loaded);
        EXPECT_EQ(set_index, is_color);
        for (int k = 0; k < 7; ++k) {
            EXPECT_EQ(color_block.sets[0].slots[k], mono[k]) << k;
            EXPECT_EQ(color_block.sets[1].slots[k], color[k]) << k;
        }
        EXPECT_TRUE(close_target());
    }
}

TEST_F(Target, SaveWritesTheBlockInPlaceAndNothingElse) {
    const auto original = make_target_bytes(kLength, block_of_sets(mono, color));
    write_file("vok.exe", original);
    ASSERT_EQ(load_color_block(1), LoadStatus::loaded);
    color_block.sets[1].slots[3] = 0x0142;
    color_block.sets[1].slots[6] = -2;
    ASSERT_TRUE(save_color_block());
    ASSERT_TRUE(close_target());

    const auto after = read_file("vok.exe");
    ASSERT_EQ(after.size(), original.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        const std::size_t slot3 = block_offset + 14 + 6, slot6 = block_offset + 14 + 12;
        if (i == slot3 || i == slot3 + 1 || i == slot6 || i == slot6 + 1) continue;
        ASSERT_EQ(after[i], original[i]) << "byte " << i;
    }
    EXPECT_EQ(after[block_offset + 20], 0x42);
    EXPECT_EQ(after[block_offset + 21], 0x01);
    EXPECT_EQ(after[block_offset + 26], 0xFE);
    EXPECT_EQ(after[block_offset + 27], 0xFF);
}

TEST_F(Target, SavingWhatWasReadLeavesTheFileByteIdentical) {
    const auto original = make_target_bytes(kLength, block_of_sets(mono, color));
    write_file("vok.exe", original);
    ASSERT_EQ(load_color_block(0), LoadStatus::loaded);
    ASSERT_TRUE(save_color_block());
    ASSERT_TRUE(close_target());
    EXPECT_EQ(read_file("vok.exe"), original);
}

TEST_F(Target, IsFoundAsMsDosFindsIt) {
    const auto bytes = make_target_bytes(kLength, block_of_sets(mono, color));
    struct Case {
        std::vector<std::string> names;
        LoadStatus status;
    };
    const Case cases[] = {
        {{}, LoadStatus::cannot_find},
        {{"VOK.EXE"}, LoadStatus::loaded},
        {{"Vok.Exe"}, LoadStatus::loaded},
        {{"VOK.EXE", "vok.EXE"}, LoadStatus::cannot_find},  // ambiguous: none is taken
        {{"VOK.EXE", "vok.exe"}, LoadStatus::loaded},       // the exact name wins
        {{"vok.exe.bak"}, LoadStatus::cannot_find},
    };
    for (const Case& c : cases) {
        ScratchDir inner;
        for (const std::string& name : c.names) write_file(name, bytes);
        EXPECT_EQ(load_color_block(1), c.status) << (c.names.empty() ? "none" : c.names[0]);
        close_target();
    }
}

TEST_F(Target, WhatIsNotARegularFileCannotBeFound) {
    ASSERT_EQ(mkdir("vok.exe", 0755), 0);
    EXPECT_EQ(load_color_block(1), LoadStatus::cannot_find);
    rmdir("vok.exe");
    ASSERT_EQ(mkfifo("vok.exe", 0644), 0);
    EXPECT_EQ(load_color_block(1), LoadStatus::cannot_find) << "and the open did not hang";
    unlink("vok.exe");
    ASSERT_EQ(symlink("/dev/null", "vok.exe"), 0);
    EXPECT_EQ(load_color_block(1), LoadStatus::cannot_find);
}

TEST_F(Target, TooShortToHoldTheBlock) {
    for (const std::size_t length : {0u, 56329u, 56356u}) {
        const auto bytes = make_target_bytes(length, block_of_sets(mono, color));
        write_file("vok.exe", bytes);
        EXPECT_EQ(load_color_block(1), LoadStatus::too_short) << length;
        EXPECT_EQ(read_file("vok.exe"), bytes) << length;
    }
    write_file("vok.exe", make_target_bytes(56357, block_of_sets(mono, color)));
    EXPECT_EQ(load_color_block(1), LoadStatus::loaded);
    close_target();
}

TEST_F(Target, ALockedTargetIsInUse) {
    write_file("vok.exe", make_target_bytes(kLength, block_of_sets(mono, color)));
    const int holder = open("vok.exe", O_RDONLY);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    EXPECT_EQ(load_color_block(1), LoadStatus::in_use);
    close(holder);
    ASSERT_EQ(load_color_block(1), LoadStatus::loaded);
    const int other = open("vok.exe", O_RDONLY);
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "the run holds its lock";
    close(other);
    close_target();
}

namespace {

// Each file operation in turn made to fail.
pc::OpenResult open_fails(const char*) { return {nullptr, pc::OpenStatus::not_found}; }
pc::OpenResult open_in_use(const char*) { return {nullptr, pc::OpenStatus::in_use}; }
int seek_fails(pc::File*, long, pc::SeekOrigin) { return -1; }
std::size_t read_fails(void*, std::size_t, std::size_t, pc::File*) { return 0; }
std::size_t write_fails(const void*, std::size_t, std::size_t, pc::File*) { return 0; }
int flush_fails(pc::File*) { return -1; }
int sync_fails(pc::File*) { return -1; }
int close_fails(pc::File* file) {
    platform_file_ops.close(file);
    return -1;
}
long long length_unknown(pc::File*) { return -1; }

}  // namespace

TEST_F(Target, EveryFailingStepIsReported) {
    const auto original = make_target_bytes(kLength, block_of_sets(mono, color));
    struct Case {
        const char* name;
        void (*inject)(TargetFileOps&);
        LoadStatus load;
        bool saved;
        bool closed;
    };
    const Case cases[] = {
        {"open", [](TargetFileOps& o) { o.open_update = open_fails; }, LoadStatus::cannot_find, true, true},
        {"lock", [](TargetFileOps& o) { o.open_update = open_in_use; }, LoadStatus::in_use, true, true},
        {"read", [](TargetFileOps& o) { o.read = read_fails; }, LoadStatus::cannot_read, true, true},
        {"read, length unknown",
         [](TargetFileOps& o) {
             o.read = read_fails;
             o.length = length_unknown;
         },
         LoadStatus::too_short, true, true},
        {"seek", [](TargetFileOps& o) { o.seek = seek_fails; }, LoadStatus::cannot_read, true, true},
        {"write", [](TargetFileOps& o) { o.write = write_fails; }, LoadStatus::loaded, false, true},
        {"flush", [](TargetFileOps& o) { o.flush = flush_fails; }, LoadStatus::loaded, false, true},
        {"sync", [](TargetFileOps& o) { o.sync = sync_fails; }, LoadStatus::loaded, false, true},
        {"close", [](TargetFileOps& o) { o.close = close_fails; }, LoadStatus::loaded, true, false},
    };
    for (const Case& c : cases) {
        write_file("vok.exe", original);
        target_file_ops = platform_file_ops;
        c.inject(target_file_ops);
        ASSERT_EQ(load_color_block(1), c.load) << c.name;
        if (c.load == LoadStatus::loaded) {
            EXPECT_EQ(save_color_block(), c.saved) << c.name;
            EXPECT_EQ(close_target(), c.closed) << c.name;
        }
        target_file_ops = platform_file_ops;
        close_target();
    }
}
