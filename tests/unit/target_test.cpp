#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "control/target.h"
#include "support/file_faults.h"
#include "support/machine.h"

using namespace support;

namespace {

// The values reach into both bytes and both signs of a 16-bit slot (-1, 0x7F00, -32768), so a load
// that dropped the high byte or the sign would show. The two sets differ in most slots, which
// exposes a swap.
constexpr std::int16_t mono[7] = {0x0070, 0x0007, 0x0123, -1, 0x000F, 0x7F00, 0x0070};
constexpr std::int16_t color[7] = {0x004B, 0x0007, 0x0017, 0x007F, -32768, 0x001A, 0x001A};
// Longer than the block needs, so there are bytes behind it as well as before it to be found
// unchanged.
constexpr std::size_t kLength = 60000;

// The scratch directory is a member, so it exists before SetUp and lasts until the test body is
// done; the relative name vok.exe therefore refers to a file of this test alone.
class Target : public ::testing::Test {
protected:
    void SetUp() override { reset_machine(true); }
    ScratchDir dir;
};

}  // namespace

TEST_F(Target, LoadsBothSetsWholeAndPicksOneByTheDisplay) {
    write_file("vok.exe", make_target_bytes(kLength, mono, color));
    for (const std::int16_t is_color : {0, 1}) {
        // Cleared so that the second round cannot pass on what the first one loaded.
        color_block = {};
        ASSERT_EQ(load_color_block(is_color), LoadStatus::loaded);
        EXPECT_EQ(set_index, is_color);
        // Both sets must arrive whichever display is asked for; is_color decides set_index and
        // nothing else.
        for (int k = 0; k < 7; ++k) {
            EXPECT_EQ(color_block.sets[0].slots[k], mono[k]) << k;
            EXPECT_EQ(color_block.sets[1].slots[k], color[k]) << k;
        }
        EXPECT_TRUE(close_target());
    }
}

TEST_F(Target, SaveWritesTheBlockInPlaceAndNothingElse) {
    const auto original = make_target_bytes(kLength, mono, color);
    write_file("vok.exe", original);
    ASSERT_EQ(load_color_block(1), LoadStatus::loaded);
    color_block.sets[1].slots[3] = 0x0142;
    color_block.sets[1].slots[6] = -2;
    ASSERT_TRUE(save_color_block());
    ASSERT_TRUE(close_target());

    const auto after = read_file("vok.exe");
    ASSERT_EQ(after.size(), original.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        // A set is 7 slots of 2 bytes, so set 1 starts 14 bytes into the block; slot 3 lies 6
        // bytes further (block byte 20) and slot 6 lies 12 further (block byte 26).
        const std::size_t slot3 = oracle::block_offset + 14 + 6, slot6 = oracle::block_offset + 14 + 12;
        if (i == slot3 || i == slot3 + 1 || i == slot6 || i == slot6 + 1) continue;
        ASSERT_EQ(after[i], original[i]) << "byte " << i;
    }
    // Slots are stored low byte first: 0x0142 becomes 42 01, and -2, which is 0xFFFE, becomes FE
    // FF.
    EXPECT_EQ(after[oracle::block_offset + 20], 0x42);
    EXPECT_EQ(after[oracle::block_offset + 21], 0x01);
    EXPECT_EQ(after[oracle::block_offset + 26], 0xFE);
    EXPECT_EQ(after[oracle::block_offset + 27], 0xFF);
}

TEST_F(Target, SavingWhatWasReadLeavesTheFileByteIdentical) {
    const auto original = make_target_bytes(kLength, mono, color);
    write_file("vok.exe", original);
    ASSERT_EQ(load_color_block(0), LoadStatus::loaded);
    ASSERT_TRUE(save_color_block());
    ASSERT_TRUE(close_target());
    EXPECT_EQ(read_file("vok.exe"), original);
}

TEST_F(Target, IsFoundAsMsDosFindsIt) {
    const auto bytes = make_target_bytes(kLength, mono, color);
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
        // A directory for each case, since a name left over from an earlier one would change which
        // file is found or make the match ambiguous.
        ScratchDir inner;
        for (const std::string& name : c.names) write_file(name, bytes);
        EXPECT_EQ(load_color_block(1), c.status) << (c.names.empty() ? "none" : c.names[0]);
        // The result is ignored here because some cases have loaded nothing.
        close_target();
    }
}

TEST_F(Target, WhatIsNotARegularFileCannotBeFound) {
    ASSERT_EQ(mkdir("vok.exe", 0755), 0);
    EXPECT_EQ(load_color_block(1), LoadStatus::cannot_find);
    rmdir("vok.exe");
    // A plain read-only open of a FIFO waits until a writer turns up, and none does here, so a
    // careless open would stall the whole test run.
    ASSERT_EQ(mkfifo("vok.exe", 0644), 0);
    EXPECT_EQ(load_color_block(1), LoadStatus::cannot_find) << "and the open did not hang";
    unlink("vok.exe");
    // It is what the link leads to, a device, that is refused; a symbolic link to a regular file
    // does load, as a later test shows.
    ASSERT_EQ(symlink("/dev/null", "vok.exe"), 0);
    EXPECT_EQ(load_color_block(1), LoadStatus::cannot_find);
}

TEST_F(Target, TooShortToHoldTheBlock) {
    // An empty file, one that ends where the block would begin, and one that lacks just the
    // block's last byte.
    for (const std::size_t length : {std::size_t{0}, oracle::block_offset, oracle::block_end - 1}) {
        const auto bytes = make_target_bytes(length, mono, color);
        write_file("vok.exe", bytes);
        EXPECT_EQ(load_color_block(1), LoadStatus::too_short) << length;
        EXPECT_EQ(read_file("vok.exe"), bytes) << length;
    }
    write_file("vok.exe", make_target_bytes(56357, mono, color));
    EXPECT_EQ(load_color_block(1), LoadStatus::loaded);
    close_target();
}

TEST_F(Target, ALockedTargetIsInUse) {
    write_file("vok.exe", make_target_bytes(kLength, mono, color));
    // flock locks belong to the open file description, so a second open conflicts with this one
    // even within the same process.
    const int holder = open("vok.exe", O_RDONLY);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    EXPECT_EQ(load_color_block(1), LoadStatus::in_use);
    close(holder);
    ASSERT_EQ(load_color_block(1), LoadStatus::loaded);
    const int other = open("vok.exe", O_RDONLY);
    // Without LOCK_NB this call would wait forever for a lock that its own process holds.
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << "the run holds its lock";
    close(other);
    close_target();
}

TEST_F(Target, EveryFailingStepIsReportedAndLeavesNothingOpen) {
    const auto original = make_target_bytes(kLength, mono, color);
    constexpr long long cut_short = 100;
    struct Case {
        const char* name;
        FileFault fault;
        LoadStatus load;
        bool saved;
        bool closed;
    };
    // The number after the operation says which call of it fails, counted over load, save and
    // close together: seek 1 belongs to the load, seek 2 comes before the write, seek 3 is the
    // move to the end on closing. A length that cannot be learned does not stop the load or the
    // save, but one reported as 100 bytes does.
    const Case cases[] = {
        {"open", {FileOp::open, 1}, LoadStatus::cannot_find, false, true},
        {"lock", {FileOp::open, 1, pc::OpenStatus::in_use}, LoadStatus::in_use, false, true},
        {"length unknown", {FileOp::length, 1}, LoadStatus::loaded, true, true},
        {"length short", {FileOp::length, 1, {}, cut_short}, LoadStatus::too_short, false, true},
        {"seek to the block", {FileOp::seek, 1}, LoadStatus::cannot_read, false, true},
        {"read", {FileOp::read, 1}, LoadStatus::cannot_read, false, true},
        {"seek before the write", {FileOp::seek, 2}, LoadStatus::loaded, false, true},
        {"cut short since the load", {FileOp::length, 2, {}, cut_short}, LoadStatus::loaded, false, true},
        {"write", {FileOp::write, 1}, LoadStatus::loaded, false, true},
        {"flush", {FileOp::flush, 1}, LoadStatus::loaded, false, true},
        {"sync", {FileOp::sync, 1}, LoadStatus::loaded, false, true},
        {"move to the end", {FileOp::seek, 3}, LoadStatus::loaded, true, false},
        {"close", {FileOp::close, 1}, LoadStatus::loaded, true, false},
    };
    for (const Case& c : cases) {
        write_file("vok.exe", original);
        FaultyFileOps ops(c.fault);
        ASSERT_EQ(load_color_block(1), c.load) << c.name;
        if (c.load == LoadStatus::loaded) {
            color_block.sets[1].slots[0] = 0x0055;
            EXPECT_EQ(save_color_block(), c.saved) << c.name;
            EXPECT_EQ(close_target(), c.closed) << c.name;
        } else {
            EXPECT_EQ(ops.calls(FileOp::write), 0) << c.name;
        }
        // A second close has nothing to do and reports success, even where the first reported a
        // failure; a stream still open would meet the fault or keep the lock.
        EXPECT_TRUE(close_target()) << c.name << ": nothing is left open";
        EXPECT_TRUE(lock_is_free("vok.exe")) << c.name << ": the lock went with the stream";

        const auto after = read_file("vok.exe");
        ASSERT_EQ(after.size(), original.size()) << c.name;
        // Once a write has been attempted the block may hold old or new bytes, so its content is
        // left unchecked; everything around it must still match.
        const bool may_change = c.load == LoadStatus::loaded && ops.calls(FileOp::write) > 0;
        for (std::size_t i = 0; i < after.size(); ++i) {
            const bool in_block = i >= oracle::block_offset && i < oracle::block_offset + oracle::block_bytes;
            if (!(may_change && in_block)) {
                ASSERT_EQ(after[i], original[i]) << c.name << ", byte " << i;
            }
        }
    }
}

TEST_F(Target, ATargetCutShortSinceTheLoadIsNotLengthened) {
    write_file("vok.exe", make_target_bytes(kLength, mono, color));
    ASSERT_EQ(load_color_block(1), LoadStatus::loaded);
    // The file now ends 10 bytes into the block. Writing the block at its offset would extend the
    // file again, which the size check below would catch.
    ASSERT_EQ(truncate("vok.exe", oracle::block_offset + 10), 0);
    EXPECT_FALSE(save_color_block());
    EXPECT_TRUE(close_target());
    struct stat st;
    ASSERT_EQ(stat("vok.exe", &st), 0);
    EXPECT_EQ(st.st_size, oracle::block_offset + 10);
}

TEST_F(Target, ATargetNobodyMayWriteCannotBeFoundWhoeverRuns) {
    const auto original = make_target_bytes(kLength, mono, color);
    struct Case {
        mode_t mode;
        LoadStatus status;
    };
    // Run as root too, where the open itself would succeed.
    const Case cases[] = {
        {0444, LoadStatus::cannot_find}, {0555, LoadStatus::cannot_find}, {0400, LoadStatus::cannot_find},
        {0000, LoadStatus::cannot_find}, {0644, LoadStatus::loaded},      {0664, LoadStatus::loaded},
    };
    for (const Case& c : cases) {
        write_file("vok.exe", original);
        ASSERT_EQ(chmod("vok.exe", c.mode), 0);
        EXPECT_EQ(load_color_block(1), c.status) << std::oct << c.mode;
        if (c.status == LoadStatus::loaded) {
            EXPECT_TRUE(save_color_block()) << std::oct << c.mode;
        }
        EXPECT_TRUE(close_target());
        // Made readable again first, since an ordinary user could not read back a file of mode
        // 0000.
        chmod("vok.exe", 0644);
        EXPECT_EQ(read_file("vok.exe"), original) << std::oct << c.mode;
        unlink("vok.exe");
    }
}

// F10 writes only into the file that was opened, and only while the name
// still stands for it.
TEST_F(Target, WritesOnlyWhileTheNameStillStandsForTheOpenFile) {
    const auto original = make_target_bytes(kLength, mono, color);
    // One byte longer and with the sets swapped, so it cannot be mistaken for the original.
    const auto other = make_target_bytes(kLength + 1, color, mono);
    struct Case {
        const char* name;
        const char* setup;  // before the load
        void (*change)();   // during the run
        bool saved;
        const char* edited[2];  // the names whose file takes the block
    };
    const Case cases[] = {
        {"unchanged", "", [] {}, true, {"vok.exe"}},
        {"removed", "", [] { unlink("vok.exe"); }, false, {}},
        {"renamed away", "", [] { rename("vok.exe", "away.exe"); }, false, {}},
        {"renamed over", "", [] { rename("other.exe", "vok.exe"); }, false, {}},
        {"renamed away, another put in its place", "",
         [] {
             // The open file has to move away first; renaming other.exe straight onto vok.exe
             // would be the case above, with no away.exe left to inspect.
             rename("vok.exe", "away.exe");
             rename("other.exe", "vok.exe");
         },
         false, {}},
        // Found as MS-DOS finds it, it is still the file.
        {"renamed to upper case", "", [] { rename("vok.exe", "VOK.EXE"); }, true, {"VOK.EXE"}},
        {"removed, another file of the name in upper case", "upper", [] { unlink("vok.exe"); }, false, {}},
        {"hard link", "link", [] {}, true, {"vok.exe", "linked.exe"}},
        {"hard link removed", "link", [] { unlink("linked.exe"); }, true, {"vok.exe"}},
        {"symbolic link", "symlink", [] {}, true, {"real.exe"}},
        {"symbolic link turned to another file", "symlink",
         [] {
             unlink("vok.exe");
             symlink("other.exe", "vok.exe");
         },
         false, {}},
    };
    for (const Case& c : cases) {
        ScratchDir inner;
        write_file("other.exe", other);
        const std::string setup = c.setup;
        if (setup == "symlink") {
            write_file("real.exe", original);
            ASSERT_EQ(symlink("real.exe", "vok.exe"), 0) << c.name;
        } else {
            write_file("vok.exe", original);
        }
        if (setup == "link") {
            ASSERT_EQ(link("vok.exe", "linked.exe"), 0);
        }
        // The load takes the exact name, vok.exe. Once that is removed, a search ignoring case
        // would arrive at VOK.EXE, which has the same bytes but is a different file, so the save
        // must refuse.
        if (setup == "upper") write_file("VOK.EXE", original);
        ASSERT_EQ(load_color_block(1), LoadStatus::loaded) << c.name;
        c.change();
        color_block.sets[1].slots[0] = 0x0055;
        EXPECT_EQ(save_color_block(), c.saved) << c.name;
        EXPECT_TRUE(close_target()) << c.name;

        for (const char* name : {"vok.exe", "VOK.EXE", "away.exe", "linked.exe", "real.exe", "other.exe"}) {
            struct stat st;
            // Links are skipped because reading vok.exe through one would show the edit made to
            // real.exe and report it under the wrong name.
            if (lstat(name, &st) != 0 || S_ISLNK(st.st_mode)) continue;
            const auto bytes = read_file(name);
            bool edited = false;
            // Places in the list that a case leaves out are null and must not be turned into a
            // string.
            for (const char* e : c.edited) edited = edited || (e != nullptr && std::string(e) == name);
            if (edited) {
                // Low byte of slot 0 in set 1, which was 0x4B before the edit. With a hard link
                // both names must show it, as they are one file.
                EXPECT_EQ(bytes[oracle::block_offset + 14], 0x55) << c.name << ": " << name;
            } else {
                EXPECT_TRUE(bytes == original || bytes == other) << c.name << ": " << name << " changed";
            }
        }
    }
}
