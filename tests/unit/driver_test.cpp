#include <gtest/gtest.h>

#include <sys/stat.h>

#include "control/driver.h"
#include "control/target.h"
#include "support.h"

using namespace support;

namespace {

constexpr std::int16_t mono[7] = {0x0070, 0x0007, 0x0070, 0x0070, 0x000F, 0x0007, 0x0070};
constexpr std::int16_t color[7] = {0x004B, 0x0007, 0x0017, 0x007F, 0x000F, 0x001A, 0x001A};

class Driver : public ::testing::Test {
protected:
    void SetUp() override {
        reset_machine(true);
        original = make_target_bytes(60000, block_of_sets(mono, color));
        write_file("vok.exe", original);
    }
    ScratchDir dir;
    std::vector<std::uint8_t> original;
};

std::size_t slot_offset(int set, int slot) { return block_offset + 14 * set + 2 * slot; }

}  // namespace

TEST_F(Driver, EscOrF3WriteNothingAndLeaveABlankScreen) {
    for (const std::uint16_t key : {kEsc, kF3}) {
        reset_machine(true);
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
        want[slot_offset(c.set, 0)] = static_cast<std::uint8_t>(before + 1);
        EXPECT_EQ(read_file("vok.exe"), want) << (c.color ? "colour" : "monochrome");
        EXPECT_EQ(expected::differences(current_screen(), expected::blank_screen()), "");
    }
}

TEST_F(Driver, F10WithoutAnEditLeavesTheFileByteIdentical) {
    feed_keys({kEnter, kEnter, kF10});
    EXPECT_EQ(vokcolor_main(), 0);
    EXPECT_EQ(read_file("vok.exe"), original);
}

TEST_F(Driver, F2ThenF10StoresTheDefaultsOfTheEditedSetOnly) {
    const std::int16_t odd[7] = {1, 2, 3, 4, 5, 6, 7};
    const auto start = make_target_bytes(60000, block_of_sets(odd, odd));
    write_file("vok.exe", start);
    feed_keys({kF2, kF10});
    EXPECT_EQ(vokcolor_main(), 0);
    EXPECT_EQ(read_file("vok.exe"), make_target_bytes(60000, block_of_sets(odd, color)));
}

TEST_F(Driver, FailuresShowTheirMessageUnderTheCursor) {
    struct Case {
        const char* name;
        void (*prepare)();
        const char* message;
    };
    const Case cases[] = {
        {"missing", [] { remove("vok.exe"); }, message_cannot_find},
        {"directory",
         [] {
             remove("vok.exe");
             mkdir("vok.exe", 0755);
         },
         message_cannot_find},
        {"short", [] { write_file("vok.exe", std::vector<std::uint8_t>(56356)); }, message_too_short},
    };
    for (const Case& c : cases) {
        ScratchDir inner;
        reset_machine(true);
        c.prepare();
        feed_keys({kF10});
        EXPECT_EQ(vokcolor_main(), exit_failure_status) << c.name;
        EXPECT_EQ(keys_read(), 0) << c.name << ": the editor never ran";
        EXPECT_EQ(expected::differences(current_screen(), expected::message_screen(c.message)), "") << c.name;
    }
}

namespace {
std::size_t write_fails(const void*, std::size_t, std::size_t, pc::File*) { return 0; }
int sync_fails(pc::File*) { return -1; }
}  // namespace

TEST_F(Driver, AFailedSaveIsNeverReportedAsSuccess) {
    for (const bool fail_sync : {false, true}) {
        reset_machine(true);
        if (fail_sync) target_file_ops.sync = sync_fails;
        else target_file_ops.write = write_fails;
        feed_keys({kDown, kF10});
        EXPECT_EQ(vokcolor_main(), exit_failure_status);
        EXPECT_EQ(expected::differences(current_screen(), expected::message_screen(message_cannot_write)), "");
        target_file_ops = platform_file_ops;
    }
}
