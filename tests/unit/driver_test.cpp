#include <gtest/gtest.h>

#include <sys/stat.h>

#include "control/driver.h"
#include "control/target.h"
#include "support/file_faults.h"
#include "messages.h"
#include "support/machine.h"

using namespace support;

namespace {

constexpr const std::int16_t (&mono)[7] = oracle::default_slots[oracle::mono_set].words;
constexpr const std::int16_t (&color)[7] = oracle::default_slots[oracle::color_set].words;

class Driver : public ::testing::Test {
protected:
    // The member dir is constructed before this runs, so the scratch directory exists when the
    // target is written. The colour display is the starting point; tests that need the other one
    // reset the machine again.
    void SetUp() override {
        reset_machine(true);
        original = make_target_bytes(60000, mono, color);
        write_file("vok.exe", original);
    }
    ScratchDir dir;
    std::vector<std::uint8_t> original;
};

using oracle::slot_offset;

}  // namespace

TEST_F(Driver, EscOrF3WriteNothingAndLeaveABlankScreen) {
    for (const std::uint16_t key : {kEsc, kF3}) {
        reset_machine(true);
        // Edits and a load of the defaults come first, so there is something a wrong save would
        // write. The file is not rewritten between rounds: the second relies on the first having
        // left it alone.
        feed_keys({kDown, kPageUp, kF2, kEnter, kUp, key});
        EXPECT_EQ(vokcolor_main(), 0);
        EXPECT_EQ(read_file("vok.exe"), original);
        EXPECT_EQ(expected::differences(current_screen(), expected::blank_screen()), "");
    }
}

TEST_F(Driver, F10WritesOnlyTheEditedSlotOfTheSelectedSet) {
    struct Case {
        bool color;
        int set;
    };
    for (const Case c : {Case{true, 1}, Case{false, 0}}) {
        write_file("vok.exe", original);
        reset_machine(c.color);
        feed_keys({kEnter, kDown, kF10});  // field 1, File Header: slot 0
        EXPECT_EQ(vokcolor_main(), 0);
        auto want = original;
        const std::int16_t before = c.color ? color[0] : mono[0];
        // Down adds one to the attribute, and one byte of the slot is enough as long as that sum
        // stays below 256. All other bytes, the other set included, must equal the original.
        want[slot_offset(c.set, 0)] = static_cast<std::uint8_t>(before + 1);
        EXPECT_EQ(read_file("vok.exe"), want) << (c.color ? "colour" : "monochrome");
        EXPECT_EQ(expected::differences(current_screen(), expected::blank_screen()), "");
    }
}

TEST_F(Driver, F10WithoutAnEditLeavesTheFileByteIdentical) {
    // Enter only moves the selection, so the values go from slots to fields and back unedited.
    feed_keys({kEnter, kEnter, kF10});
    EXPECT_EQ(vokcolor_main(), 0);
    EXPECT_EQ(read_file("vok.exe"), original);
}

TEST_F(Driver, F2ThenF10StoresTheDefaultsOfTheEditedSetOnly) {
    const std::int16_t odd[7] = {1, 2, 3, 4, 5, 6, 7};
    const auto start = make_target_bytes(60000, odd, odd);
    write_file("vok.exe", start);
    feed_keys({kF2, kF10});
    EXPECT_EQ(vokcolor_main(), 0);
    // The machine shows colour, so F2 replaces the second set and the first keeps 1 to 7.
    EXPECT_EQ(read_file("vok.exe"), make_target_bytes(60000, odd, color));
}

TEST_F(Driver, FailuresShowTheirMessageUnderTheCursor) {
    struct Case {
        const char* name;
        void (*prepare)();
        const char* message;
    };
    const Case cases[] = {
        {"missing", [] { remove("vok.exe"); }, oracle::messages::cannot_find},
        {"directory",
         [] {
             remove("vok.exe");
             mkdir("vok.exe", 0755);
         },
         oracle::messages::cannot_find},
        {"short", [] { write_file("vok.exe", std::vector<std::uint8_t>(56356)); }, oracle::messages::too_short},
    };
    for (const Case& c : cases) {
        // A fresh directory for each case, so that no case sees the file another one left.
        ScratchDir inner;
        reset_machine(true);
        c.prepare();
        feed_keys({kF10});
        EXPECT_EQ(vokcolor_main(), exit_failure_status) << c.name;
        EXPECT_EQ(keys_read(), 0) << c.name << ": the editor never ran";
        EXPECT_EQ(expected::differences(current_screen(), expected::message_screen(c.message)), "") << c.name;
    }
}

TEST_F(Driver, EachFailingFileStepEndsWithItsMessageAndStatus) {
    struct Case {
        const char* name;
        FileFault fault;
        std::uint16_t key;
        const char* message;  // nullptr: the run ends normally
    };
    // The number after the operation says which call of it fails. A saving run seeks to read, to
    // write and then to the end, so the end is seek 3; after F3 there is no seek to write and the
    // end is seek 2.
    const Case cases[] = {
        {"open", {FileOp::open, 1}, kF10, oracle::messages::cannot_find},
        {"lock", {FileOp::open, 1, pc::OpenStatus::in_use}, kF10, oracle::messages::in_use},
        {"length", {FileOp::length, 1, {}, 56356}, kF10, oracle::messages::too_short},
        {"seek to read", {FileOp::seek, 1}, kF10, oracle::messages::cannot_read},
        {"read", {FileOp::read, 1}, kF10, oracle::messages::cannot_read},
        {"seek to write", {FileOp::seek, 2}, kF10, oracle::messages::cannot_write},
        {"write", {FileOp::write, 1}, kF10, oracle::messages::cannot_write},
        {"flush", {FileOp::flush, 1}, kF10, oracle::messages::cannot_write},
        {"sync", {FileOp::sync, 1}, kF10, oracle::messages::cannot_write},
        {"move to the end", {FileOp::seek, 3}, kF10, oracle::messages::cannot_write},
        {"close", {FileOp::close, 1}, kF10, oracle::messages::cannot_write},
        // Nothing was written: a close that fails after Esc loses nothing.
        {"close after Esc", {FileOp::close, 1}, kEsc, nullptr},
        {"move to the end after F3", {FileOp::seek, 2}, kF3, nullptr},
    };
    for (const Case& c : cases) {
        write_file("vok.exe", original);
        reset_machine(true);
        FaultyFileOps ops(c.fault);
        feed_keys({kDown, c.key});
        // This compares pointers, not text, so the table must use the same constants. A load
        // failure leaves both queued keys unread.
        const bool load_fails = c.message != nullptr && c.message != oracle::messages::cannot_write;
        EXPECT_EQ(vokcolor_main(), c.message != nullptr ? exit_failure_status : 0) << c.name;
        EXPECT_EQ(keys_read(), load_fails ? 0 : 2) << c.name << ": the editor ran only after a load";
        const expected::Screen want =
            c.message != nullptr ? expected::message_screen(c.message) : expected::blank_screen();
        EXPECT_EQ(expected::differences(current_screen(), want), "") << c.name;
        // The sync and close cases fail after the write, when the file may already hold new bytes,
        // so its contents are compared only in the other cases.
        if (c.message != oracle::messages::cannot_write) {
            EXPECT_EQ(read_file("vok.exe"), original) << c.name;
        }
        EXPECT_TRUE(lock_is_free("vok.exe")) << c.name;
    }
}
