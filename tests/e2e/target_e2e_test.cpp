// The built tool on real files: every way a target can be wrong, and what a
// run may and may not do to a good one.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifdef __linux__
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#endif

#include "editor_model.h"
#include "messages.h"
#include "tmux_run.h"

using namespace e2e;

namespace {

using oracle::block_end;
// The block runs from byte 56329 up to, but not including, block_end at 56357: 28 bytes.
constexpr std::size_t block_at = oracle::block_offset;
// Field 0, Help screen, edits slot 5.
constexpr std::size_t help_screen_slot = oracle::slot_offset(oracle::color_set, oracle::field_slot[0]);
// Leaves 3643 bytes after the block, so a write running past its end shows as well.
constexpr std::size_t target_length = 60000;

// Every byte differs from its neighbours, so a byte moved or rewritten shows;
// the colour block holds the default sets.
std::vector<std::uint8_t> patterned_target(std::size_t length = target_length) {
    return oracle::make_target(length, oracle::default_slots[oracle::mono_set], oracle::default_slots[oracle::color_set]);
}

// Compares the entry's description first, then its bytes. The bytes go through a plain truth
// check, so that a failure prints the context rather than the contents.
void expect_untouched(const std::string& path, const EntryState& before, const std::string& context) {
    const EntryState after = entry_state(path);
    EXPECT_EQ(describe(after), describe(before)) << context;
    EXPECT_TRUE(after.bytes == before.bytes) << context << ": the bytes changed";
}

// The run ends with status 1 and only `message` on the screen, the cursor
// under it and the terminal as it was.
void expect_failure_exit(const TmuxRun& run, const char* message, const std::string& context) {
    // The exit is waited for first. The screen is then polled, since its last image may reach the
    // terminal later than the status, and the differences are worked out once more on the final
    // capture so that a failure names them.
    EXPECT_EQ(run.wait_exit(), 1) << context;
    const expected::Screen want = expected::message_screen(message);
    const Capture c =
        run.wait_for([&](const Capture& s) { return last_image_differences(s, want, Mode::xterm256).empty(); });
    EXPECT_EQ(last_image_differences(c, want, Mode::xterm256), "") << context;
    EXPECT_EQ(run.stty_after(), run.stty_before()) << context;
}

// The editor with its first field one up from where it started (the
// defaults, unless told), as Down leaves it.
void edit_first_field(TmuxRun& run, const expected::Fields& start = expected::color_defaults) {
    // Waits for the editor before sending the key, then for the screen with the changed field. A
    // caller that sends F10 next therefore knows that the edit has been taken in.
    run.wait_for_editor();
    run.keys({"Down"});
    std::int16_t fields[expected::field_count];
    std::copy(std::begin(start), std::end(start), fields);
    fields[0] = oracle::after_down(fields[0]);
    const expected::Screen want = expected::editor_screen(fields, 0);
    const Capture c = run.wait_for([&](const Capture& s) { return differences(s, want, Mode::xterm256).empty(); });
    ASSERT_EQ(differences(c, want, Mode::xterm256), "") << "the edit is on the screen";
}

// A copy of the tool that another user can reach wherever the build lies.
std::string reachable_tool(const TempDir& dir) {
    const std::string copy = dir.file("vokcolor");
    std::filesystem::copy_file(tool_path(), copy, std::filesystem::copy_options::overwrite_existing);
    return copy;
}

// Clearing the groups matters as much as the ids: root's supplementary groups would otherwise stay
// with the process and could still grant access.
constexpr const char run_as_nobody[] = "setpriv --reuid=65534 --regid=65534 --clear-groups";

// A missing setpriv makes the shell return a nonzero status, so it counts as unavailable just as a
// failing one does.
bool setpriv_available() { return std::system("setpriv --version >/dev/null 2>&1") == 0; }

}  // namespace

TEST(TargetFileFailure, EachKindOfBadTargetEndsWithItsMessageAndIsLeftAlone) {
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        const char* message;
    };
    // The length is captured by value because the returned function runs later, when this call's
    // parameter is gone.
    const auto short_file = [](std::size_t length) {
        return [length](const std::string& path) { write_bytes(path, patterned_target(length)); };
    };
    // The two longer short files sit on the block's edges: 56329 bytes end right before its first
    // byte, and 56356 bytes lack only its last. A length check that is off by one would let the
    // second through.
    const Case cases[] = {
        {"missing", [](const std::string&) {}, oracle::messages::cannot_find},
        {"directory", [](const std::string& path) { mkdir(path.c_str(), 0755); }, oracle::messages::cannot_find},
        // The timeout of wait_exit bounds the run: a FIFO must not hang it.
        {"FIFO", [](const std::string& path) { mkfifo(path.c_str(), 0644); }, oracle::messages::cannot_find},
        {"device", [](const std::string& path) { symlink("/dev/zero", path.c_str()); }, oracle::messages::cannot_find},
        {"0 bytes", short_file(0), "vok.exe is too short to hold a color block"},
        {"56329 bytes", short_file(block_at), "vok.exe is too short to hold a color block"},
        {"56356 bytes", short_file(block_end - 1), "vok.exe is too short to hold a color block"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string target = dir.file("vok.exe");
        c.make(target);
        // Taken after make, so for the missing file it records the absence, and a run that created
        // vok.exe would show as a change.
        const EntryState before = entry_state(target);
        {
            TmuxRun run(dir.path());
            expect_failure_exit(run, c.message, c.name);
        }
        expect_untouched(target, before, c.name);
    }
}

namespace {

// The run of a target that cannot be opened for update.
void expect_not_found_and_untouched(const TempDir& dir, const RunOptions& options) {
    const std::string target = dir.file("vok.exe");
    const EntryState before = entry_state(target);
    {
        TmuxRun run(dir.path(), options);
        expect_failure_exit(run, oracle::messages::cannot_find, "read-only");
    }
    expect_untouched(target, before, "read-only");
}

#ifdef FS_IOC_SETFLAGS
// Sets or clears the immutable flag; false where the file system or the user
// cannot.
bool set_immutable(const std::string& path, bool on) {
    // Read-only is enough for the flag ioctls, and it is needed for clearing: an immutable file
    // cannot be opened for writing, even by root.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        // Changes the one bit in the flags just read, so that the file's other attributes are
        // written back as they were.
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return done;
}

// Immutable for its lifetime, so that the directory can go afterwards.
class Immutable {
public:
    explicit Immutable(const std::string& path) : path_(path), set_(set_immutable(path, true)) {}
    ~Immutable() {
        // Clears the flag only if this object set it. While the flag stands, the file cannot be
        // unlinked, so its directory could not be removed either.
        if (set_) set_immutable(path_, false);
    }
    // A copy would clear the flag when it is destroyed, while the first object still counts on it.
    Immutable(const Immutable&) = delete;
    Immutable& operator=(const Immutable&) = delete;
    bool set() const { return set_; }

private:
    std::string path_;
    bool set_;
};
#endif

}  // namespace

TEST(TargetFileFailure, ATargetWithoutTheRightToWriteIsNotFound) {
    TempDir dir;
    write_bytes(dir.file("vok.exe"), patterned_target());
    chmod(dir.file("vok.exe").c_str(), 0444);
    RunOptions options;
    if (is_root()) {
        // Root may write anything: run as nobody, from a copy of the tool
        // that nobody can reach wherever the build lies.
        if (!setpriv_available()) GTEST_SKIP() << "as root this needs setpriv to run as another user";
        options.runner = run_as_nobody;
        options.tool = reachable_tool(dir);
    }
    expect_not_found_and_untouched(dir, options);
}

TEST(TargetFileFailure, AnImmutableTargetIsNotFoundEvenByRoot) {
#ifdef FS_IOC_SETFLAGS
    TempDir dir;
    write_bytes(dir.file("vok.exe"), patterned_target());
    // Declared after dir, so it is destroyed first and the flag is gone by the time the directory
    // is cleaned up.
    const Immutable immutable(dir.file("vok.exe"));
    if (!immutable.set()) GTEST_SKIP() << "this file system or user cannot make a file immutable";
    expect_not_found_and_untouched(dir, {});
#else
    GTEST_SKIP() << "no immutable files on this system";
#endif
}

// Both runs work in one directory, and so on one vok.exe, while each has a state directory of its
// own. The second must fail over the target alone, not over anything the runs keep for themselves.
TEST(TargetFile, ASecondRunOnTheSameFileIsRefusedWhileTheFirstGoesOn) {
    TempDir work;
    TempDir first_state;
    TempDir second_state;
    const std::string target = work.file("vok.exe");
    write_bytes(target, patterned_target());
    const EntryState before = entry_state(target);
    RunOptions options;
    options.workdir = work.path();

    TmuxRun first(first_state.path(), options);
    edit_first_field(first);
    {
        TmuxRun second(second_state.path(), options);
        expect_failure_exit(second, "vok.exe is in use", "second run");
    }
    // Checked while the first run still holds its edit, so this also shows that Down changes
    // nothing in the file before F10.
    expect_untouched(target, before, "after the refused run");

    first.keys({"F10"});
    EXPECT_EQ(first.wait_exit(), 0);
    auto want = before.bytes;
    // One Down from the default raises the stored byte of field 0 by one. The whole file is
    // compared, so a second changed byte anywhere would fail.
    ++want[help_screen_slot];
    EXPECT_TRUE(read_bytes(target) == want) << "the first run's edit, and nothing else";
}

TEST(TargetFile, F10WithoutAnEditKeepsEveryByteTheModeAndTheOwner) {
    TempDir dir;
    const std::string target = dir.file("vok.exe");
    write_bytes(target, patterned_target());
    // An unusual mode, so that a file created anew in the target's place with common permissions
    // would be noticed.
    chmod(target.c_str(), 0604);
    ASSERT_TRUE(owned_by_nobody_if_root(target));
    const EntryState before = entry_state(target);
    {
        TmuxRun run(dir.path());
        run.wait_for_editor();
        run.keys({"Enter", "Enter", "F10"});
        EXPECT_EQ(run.wait_exit(), 0);
    }
    expect_untouched(target, before, "F10 without an edit");
}

TEST(TargetFile, ASparseFourGibibyteTargetIsEditedInPlace) {
    // 4 GiB is 2^32 bytes, one more than an unsigned 32-bit number can hold: a length cut to 32
    // bits would read as 0 and look too short.
    constexpr off_t length = off_t{4} << 30;
    // Marks go on both ends of the file, on the bytes touching the block (56328 and 56357), and at
    // 2^31, the first offset beyond a signed 32-bit number.
    const off_t spots[] = {0, 1, off_t{block_at} - 1, off_t{block_end}, off_t{1} << 20, off_t{1} << 31, length - 4096, length - 1};
    TempDir dir;
    const std::string target = dir.file("vok.exe");
    const int fd = open(target.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    if (ftruncate(fd, length) != 0) {
        close(fd);
        GTEST_SKIP() << "this file system cannot hold a sparse file of 4 GiB";
    }
    const std::vector<std::uint8_t> sample = sample_target();
    // Writes just the 28 bytes of the block. What ftruncate added and nothing wrote to remains a
    // hole that reads as zeros.
    ASSERT_EQ(pwrite(fd, sample.data() + block_at, 28, block_at), 28);
    for (const off_t at : spots) {
        // The low five bits of the offset vary the mark: byte 56328 gets 0xA8 and byte 56357 gets
        // 0xA5. It is never zero, so a mark cannot be mistaken for a hole.
        const std::uint8_t mark = static_cast<std::uint8_t>(0xA0 + (at & 0x1F));
        ASSERT_EQ(pwrite(fd, &mark, 1, at), 1);
    }
    // File systems may put off allocating blocks until data is flushed. Flushing here settles
    // st_blocks before it is recorded for the comparison below.
    fsync(fd);
    struct stat before;
    ASSERT_EQ(fstat(fd, &before), 0);

    {
        TmuxRun run(dir.path());
        edit_first_field(run);
        run.keys({"F10"});
        EXPECT_EQ(run.wait_exit(), 0);
    }

    struct stat after;
    // The descriptor opened before the run still refers to the same inode. Had the tool put a new
    // file under the name, the block read here would lack the edit.
    ASSERT_EQ(fstat(fd, &after), 0);
    EXPECT_EQ(after.st_size, length);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_blocks, before.st_blocks) << "nothing was written outside the block";
    std::uint8_t block[28];
    ASSERT_EQ(pread(fd, block, sizeof block, block_at), 28);
    for (std::size_t i = 0; i < sizeof block; ++i) {
        // The comparison adds 1 at the edited slot and 0 at the other 27 bytes.
        const std::uint8_t want = static_cast<std::uint8_t>(sample[block_at + i] + (block_at + i == help_screen_slot));
        EXPECT_EQ(block[i], want) << "block byte " << i;
    }
    for (const off_t at : spots) {
        std::uint8_t got = 0;
        ASSERT_EQ(pread(fd, &got, 1, at), 1);
        EXPECT_EQ(got, static_cast<std::uint8_t>(0xA0 + (at & 0x1F))) << "byte " << at;
    }
    for (const off_t hole : {off_t{4096}, off_t{1} << 30, length - 2}) {
        // Starts nonzero, so that the zero expected below can only come from the read.
        std::uint8_t got = 0xFF;
        ASSERT_EQ(pread(fd, &got, 1, hole), 1);
        EXPECT_EQ(got, 0) << "hole at " << hole;
    }
    close(fd);
}

#ifdef __linux__
namespace {

// A small tmpfs of the test's own, gone with it.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const std::string& path) : path_(path) {
        mkdir(path_.c_str(), 0755);
        mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,mode=0755") == 0;
    }
    ~SmallFileSystem() {
        // A plain umount fails while something still uses the mount. The lazy detach then takes it
        // out of the tree at once and lets it go when the last user is done.
        if (mounted_ && umount(path_.c_str()) != 0) umount2(path_.c_str(), MNT_DETACH);
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;
    bool mounted() const { return mounted_; }

private:
    std::string path_;
    bool mounted_ = false;
};

}  // namespace

TEST(TargetFile, AWriteThatFindsTheDiskFullIsReported) {
    if (!is_root()) GTEST_SKIP() << "mounting a small tmpfs takes root";
    TempDir dir;
    // Declared after dir, so it is unmounted before the directory holding its mount point is
    // removed.
    SmallFileSystem fs(dir.file("fs"));
    if (!fs.mounted()) GTEST_SKIP() << "the system refused to mount a tmpfs here";
    const std::string work = dir.file("fs");
    const std::string target = work + "/vok.exe";

    // Every page written but the one that holds the block, which stays a hole.
    constexpr std::size_t page = 4096;
    // Rounds down to the page's start: 56329 / 4096 is 13, giving 53248. That page ends at 57344,
    // past block_end, so the whole block lies in the one hole.
    const std::size_t hole_first = block_at / page * page;
    const std::vector<std::uint8_t> bytes = [&] {
        // Zeroes the hole's page in memory too, so that these bytes equal what reading the file
        // gives back.
        auto b = patterned_target();
        std::fill(b.begin() + static_cast<std::ptrdiff_t>(hole_first),
                  b.begin() + static_cast<std::ptrdiff_t>(hole_first + page), 0);
        return b;
    }();
    {
        const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, bytes.data(), hole_first, 0), static_cast<ssize_t>(hole_first));
        // What follows the hole: 60000 - 53248 - 4096 = 2656 bytes. Writing the two parts
        // separately is what keeps the page between them unallocated.
        const std::size_t rest = bytes.size() - hole_first - page;
        ASSERT_EQ(pwrite(fd, bytes.data() + hole_first + page, rest, static_cast<off_t>(hole_first + page)),
                  static_cast<ssize_t>(rest));
        close(fd);
    }
    // Fill what is left, to the last block.
    {
        const int fd = open((work + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        const std::vector<std::uint8_t> chunk(page, 0x55);
        // Goes on until a write stores nothing. Any page left free could take the hole's data, and
        // F10 would then succeed.
        while (write(fd, chunk.data(), chunk.size()) > 0) {
        }
        close(fd);
    }
    struct statvfs vfs;
    ASSERT_EQ(statvfs(work.c_str(), &vfs), 0);
    // Confirms the setup before the run: the target's length already covers the block, yet storing
    // it needs a page that is no longer there.
    ASSERT_EQ(vfs.f_bavail, 0u) << "the file system is full";
    const EntryState before = entry_state(target);
    ASSERT_TRUE(before.bytes == bytes);

    // Kept outside the full file system, where nothing new could be stored for the run.
    TempDir state;
    RunOptions options;
    options.workdir = work;
    {
        TmuxRun run(state.path(), options);
        edit_first_field(run, {0, 0, 0, 0, 0, 0, 0});  // the hole reads as zeros
        run.keys({"F10"});
        expect_failure_exit(run, oracle::messages::cannot_write, "disk full");
    }
    // The failed write must leave the hole reading as zeros and the length unchanged. This is read
    // while the tmpfs is still mounted.
    expect_untouched(target, before, "disk full");
}
#endif
