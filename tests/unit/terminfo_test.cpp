// The terminfo reader against the terminfo library itself, on every entry
// installed here and on entries made with tic for the odd cases; then the
// entries the library would accept or trip over but the reader refuses.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "pc/posix/terminfo_files.h"
#include "pc/terminal/terminfo.h"

#ifdef VOK_HAVE_TERMINFO_LIBRARY
#include <curses.h>
#include <term.h>
#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/lsan_interface.h>)
#include <sanitizer/lsan_interface.h>
#define VOK_LEAKS_NOT_OURS 1
#endif
// Names term.h takes for its own.
#undef columns
#undef lines
#endif

namespace {

namespace fs = std::filesystem;
using pc::terminal::cup_is_ansi;
using pc::terminal::expand_cup;
using pc::posix::load_terminfo;
using pc::terminal::parse_terminfo;
using pc::terminal::TermEntry;
using pc::posix::TerminfoPlaces;

// A directory of the test's own, removed afterwards.
class TempDirectory {
public:
    TempDirectory() {
        std::string pattern = (fs::temp_directory_path() / "terminfo_test_XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDirectory() {
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Compiles terminfo source into `directory`; false where tic is missing or
// refuses it.
bool tic(const std::string& directory, const std::string& source, const std::string& options = "") {
    const std::string file = directory + "/source.ti";
    std::ofstream(file) << source;
    const std::string command = "tic " + options + " -o '" + directory + "' '" + file + "' >/dev/null 2>&1";
    const bool ok = std::system(command.c_str()) == 0;
    fs::remove(file);
    return ok;
}

std::vector<std::uint8_t> bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The parser on exactly these bytes, in a block of their own, so that the
// sanitizer catches any read beyond them.
bool parses(const std::vector<std::uint8_t>& bytes, TermEntry& entry) {
    const std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[bytes.size() + (bytes.empty() ? 1 : 0)]);
    if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
    const bool ok = parse_terminfo(copy.get(), bytes.size(), entry);
    if (ok) {
        // Strings pointing out of the copy would be lost with it.
        for (const char* s : {entry.cup, entry.civis, entry.kmous}) {
            if (s != nullptr) {
                EXPECT_GE(s, reinterpret_cast<const char*>(copy.get()));
                EXPECT_LT(s + std::strlen(s), reinterpret_cast<const char*>(copy.get()) + bytes.size());
            }
        }
    }
    return ok;
}

bool parses(const std::vector<std::uint8_t>& bytes) {
    TermEntry entry{};
    return parses(bytes, entry);
}

TerminfoPlaces only(const std::string& directory) {
    return TerminfoPlaces{directory.c_str(), nullptr, nullptr, nullptr};
}

std::string shown(const char* s) {
    if (s == nullptr) return "(absent)";
    std::string out;
    for (const char* p = s; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// ------------------------------------------------------------ cursor addressing

TEST(CupForm, OnlyTheAnsiHomeIsTheAnsiForm) {
    struct Case {
        const char* cup;
        bool ansi;
    };
    const Case cases[] = {
        {"\x1b[%i%p1%d;%p2%dH", true},
        {"%i\x1b[%p1%d;%p2%dH", true},
        {"\x1b[%i%p1%d;%p2%dH$<5>", true},
        {"\x1b[%i%p1%d;%p2%dH$<10/>", true},
        {"$<2.5*>\x1b[%i%p1%d;%p2%dH$<1*/>", true},
        {"\x1b[%i%p1%d;%p2%dH$<>", false},   // not padding: shown as it stands
        {"\x1b[%i%p1%d;%p2%dH$<x>", false},
        {"\x1b[%i%p1%d;%p2%dH$", false},
        {"\x1b[%p1%d;%p2%dH", false},        // rows from 0
        {"\x1b[%i%p1%2d;%p2%2dH", false},    // ESC [ space 1 ; space 1 H
        {"\x1b[%i%p1%3d;%p2%3dH", false},
        {"\x1b[%i%p1%02d;%p2%02dH", false},  // ESC [ 0 1 ; 0 1 H
        {"\x9b%i%p1%d;%p2%dH", false},
        {"\x1b[%i%p1%d;%p2%df", false},
        {"\x1b[%i%p1%d;%p2%dH\x1b[B", false},
        {"\b\x1b[%i%p1%d;%p2%dH", false},
        {"\x1bY%p1%' '%+%c%p2%' '%+%c", false},
        {"\x1b=%p1%{32}%+%c%p2%{32}%+%c", false},
        {"\x1b[%i%p1%{0}%+%d;%p2%dH", true},
        {"\x1b[%p1%{1}%+%d;%p2%{1}%+%dH", true},      // from 1 by arithmetic
        {"\x1b[%p1%d;%p2%dH%i", false},                 // %i after the numbers
        {"\x1b[%i%p2%d;%p1%dH", false},                 // column first
        {"\x1b[1;1H", false},                            // always home
        {"\x1b[%i%p1%d;%p2%d%?%p1%t%e%;H", true},
        {"\x1b[%?%p1%{4}%=%t5%e1%;;%i%p2%dH", true},     // right at both places only
        {"\x1b[%i%p1%d;%p2%dH%s", false},                // a string parameter
        {"\x1b[%i%p3%d;%p2%dH", false},
        {"\x1b[%i%d;%dH", false},              // numbers from an empty stack
        {"\x1b[%i%p1%d;%p2%dH%", false},
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cup_is_ansi(c.cup), c.ansi) << shown(c.cup);
    }
}

// The parameter language, code by code: what each string gives for row 4,
// column 9 (or why it cannot be finished).
TEST(CupExpansion, EveryCodeOfTheParameterLanguage) {
    struct Case {
        const char* cup;
        const char* want;  // null: not finished
    };
    const Case cases[] = {
        {"%p1%d;%p2%d", "4;9"},
        {"%i%p1%d;%p2%d", "5;10"},
        {"%i%i%p1%d", "5"},                      // once, however often
        {"%p3%d%p9%d", "00"},                    // parameters beyond the two are 0
        {"%p1%p2%d%d", "94"},                    // a stack
        {"%d", "0"},                             // an empty one gives 0
        {"%{42}%d%{007}%d", "427"},
        {"%'A'%d%'A'%c", "65A"},
        {"%p2%p1%+%d %p2%p1%-%d %p2%p1%*%d %p2%p1%/%d %p2%p1%m%d", "13 5 36 2 1"},
        {"%p1%{0}%/%d%p1%{0}%m%d", "00"},         // dividing by 0 gives 0
        {"%{2147483647}%{1}%+%d", "-2147483648"},
        {"%{6}%{3}%&%d %{6}%{3}%|%d %{6}%{3}%^%d", "2 7 5"},
        {"%p1%{4}%=%d%p1%{5}%=%d %p1%p2%<%d%p1%p2%>%d %{1}%{0}%A%d%{1}%{0}%O%d", "10 10 01"},
        {"%p1%!%d%{0}%!%d %p1%~%d", "01 -5"},
        {"%p1%Pa%p2%PZ%gZ%d%ga%d%gb%d", "940"},
        {"%?%p1%t4%e0%;|%?%p3%t3%e0%;", "4|0"},
        {"%?%p3%tA%e%p1%{4}%=%tB%eC%;", "B"},     // else-if
        {"%?%p1%t%?%p3%tA%eB%;%eC%;", "B"},       // nested
        {"%?%p3%t%'%'%e%%%;", "%"},
        {"%p1%c%{0}%c%{255}%c", "\x04\x80\xff"},
        {"%p1%3d|%p1%03d|%p1%:-3d|%p1%.2d|%p1% d|%p1%: -#4x", "  4|004|4  |04| 4|0x4 "},
        {"%p2%o %p2%#o %p2%x %p2%#x %p2%X %p2%#X %p2%#06x", "11 011 9 0x9 9 0X9 0x0009"},
        {"%{0}%#x %{0}%#o %{0}%.0d|", "0 0 |"},
        {"%p1%{5}%-%d %p1%{5}%-%3d %p1%{5}%-%x", "-1  -1 ffffffff"},
        {"\x1b[%i%p1%d;%p2%dH$<5>$<2.5*/>", "\x1b[5;10H"},
        {"$<5", "$<5"},                           // no padding: shown as it stands
        {"%", nullptr},
        {"%z", nullptr},
        {"%p0%d", nullptr},
        {"%pa", nullptr},
        {"%P1", nullptr},
        {"%{12", nullptr},
        {"%{}", nullptr},
        {"%'A", nullptr},
        {"%p1%s", nullptr},
        {"%p1%l%d", nullptr},
        {"%5c", nullptr},
        {"%p1%1000d", nullptr},
        {"%p1%:+d", nullptr},                     // + is the operator, and then d
        {"%p1%-3d", "3d"},                        // - too, without the colon
        {"%{256}%c", nullptr},                    // a NUL that would end the string
    };
    for (const Case& c : cases) {
        char out[64];
        std::size_t length = 0;
        const bool finished = expand_cup(c.cup, 4, 9, out, sizeof out, length);
        if (c.want == nullptr) {
            EXPECT_FALSE(finished) << shown(c.cup) << " gave " << shown(std::string(out, length).c_str());
        } else {
            EXPECT_TRUE(finished) << shown(c.cup);
            EXPECT_EQ(std::string(out, length), c.want) << shown(c.cup);
        }
    }
}

TEST(CupExpansion, OutputEndsAtTheBuffersEnd) {
    char out[8];
    std::size_t length = 0;
    EXPECT_TRUE(expand_cup("\x1b[%i%p1%d;%p2%dH", 4, 9, out, 7, length));
    EXPECT_EQ(std::string(out, length), "\x1b[5;10H");
    EXPECT_FALSE(expand_cup("\x1b[%i%p1%d;%p2%dH", 4, 9, out, 6, length));
    EXPECT_FALSE(expand_cup("%p1%8d", 4, 9, out, 7, length));
    EXPECT_FALSE(expand_cup(nullptr, 4, 9, out, sizeof out, length));
}

TEST(CupForm, LongStringsStayWithinBounds) {
    std::string long_cup(100000, 'x');
    EXPECT_FALSE(cup_is_ansi(long_cup.c_str()));
    std::string pushes;
    for (int i = 0; i < 1000; ++i) pushes += "%p1";
    EXPECT_FALSE(cup_is_ansi(pushes.c_str()));
    std::string padding = "\x1b[%i%p1%d;%p2%dH";
    for (int i = 0; i < 1000; ++i) padding += "$<1>";
    EXPECT_TRUE(cup_is_ansi(padding.c_str()));
    // Conditionals nested deeper than anyone writes, passed over in one
    // sweep.
    std::string nested = "\x1b[%i%p1%d;%p2%dH";
    for (int i = 0; i < 20000; ++i) nested += "%?%{0}%t";
    for (int i = 0; i < 20000; ++i) nested += "x%;";
    EXPECT_TRUE(cup_is_ansi(nested.c_str()));
}

// ------------------------------------------------------------ the library's answers

#ifdef VOK_HAVE_TERMINFO_LIBRARY

// What the terminfo library makes of an entry: found or not, and the
// capabilities the tool reads. setupterm refuses hardcopy entries (err 1)
// and generic ones (err 0, as for none).
struct LibraryAnswer {
    int status;  // 1 found, 0 not found or generic, -1 hardcopy
    TermEntry entry;
    std::string cup, civis, kmous;
};

std::string copy_of(const char* s) { return s == nullptr ? std::string("(absent)") : std::string(s); }

LibraryAnswer library_answer(const std::string& directory, const std::string& name) {
    setenv("TERMINFO", directory.c_str(), 1);
    unsetenv("TERMINFO_DIRS");
    const std::string home = getenv("HOME") != nullptr ? getenv("HOME") : "";
    unsetenv("HOME");
    LibraryAnswer a{};
    int err = 0;
    // Not a terminal, and no LINES or COLUMNS: the size is the entry's.
    use_env(FALSE);
    const int not_a_terminal = open("/dev/null", O_WRONLY | O_CLOEXEC);
#ifdef VOK_LEAKS_NOT_OURS
    // setupterm keeps what it allocated for an entry it refuses.
    __lsan::ScopedDisabler library_allocations;
#endif
    const int status = setupterm(name.c_str(), not_a_terminal, &err);
    close(not_a_terminal);
    if (status != 0) {
        a.status = err == 1 ? -1 : 0;
    } else {
        a.status = 1;
        auto str = [](const char* cap) -> const char* {
            char* v = tigetstr(cap);
            return v == reinterpret_cast<char*>(-1) ? nullptr : v;
        };
        a.entry.hardcopy = tigetflag("hc") > 0;
        a.entry.generic = tigetflag("gn") > 0;
        a.entry.columns = tigetnum("cols") < 0 ? -1 : tigetnum("cols");
        a.entry.lines = tigetnum("lines") < 0 ? -1 : tigetnum("lines");
        a.entry.colors = tigetnum("colors") < 0 ? -1 : tigetnum("colors");
        a.cup = copy_of(str("cup"));
        a.civis = copy_of(str("civis"));
        a.kmous = copy_of(str("kmous"));
        del_curterm(cur_term);
    }
    if (!home.empty()) setenv("HOME", home.c_str(), 1);
    unsetenv("TERMINFO");
    return a;
}

// The reader and the library on `name` in `directory`: the same entry, or
// the same reason to have none.
::testing::AssertionResult agree(const std::string& directory, const std::string& name) {
    LibraryAnswer want = library_answer(directory, name);
    TermEntry got{};
    const bool found = load_terminfo(name.c_str(), only(directory), got);
    auto fail = [&]() {
        return ::testing::AssertionFailure() << directory << " " << name << ": library status " << want.status
                                             << ", reader found " << found << " ";
    };
    if (want.status == -1) {
        if (!found || !got.hardcopy) return fail() << "(a hardcopy entry)";
        return ::testing::AssertionSuccess();
    }
    if (want.status == 0) {
        if (found && !got.generic) return fail() << "(neither missing nor generic)";
        return ::testing::AssertionSuccess();
    }
    if (!found) return fail();
    // Where the entry gives no size the library fills in 80 x 24.
    if (got.columns == -1 && want.entry.columns == 80) want.entry.columns = -1;
    if (got.lines == -1 && want.entry.lines == 24) want.entry.lines = -1;
    if (got.hardcopy != want.entry.hardcopy || got.generic != want.entry.generic ||
        got.columns != want.entry.columns || got.lines != want.entry.lines || got.colors != want.entry.colors) {
        return fail() << "hc " << got.hardcopy << "/" << want.entry.hardcopy << " gn " << got.generic << "/"
                      << want.entry.generic << " cols " << got.columns << "/" << want.entry.columns << " lines "
                      << got.lines << "/" << want.entry.lines << " colors " << got.colors << "/"
                      << want.entry.colors;
    }
    if (copy_of(got.cup) != want.cup || copy_of(got.civis) != want.civis || copy_of(got.kmous) != want.kmous) {
        return fail() << "cup " << shown(got.cup) << " / " << shown(want.cup.c_str()) << ", civis "
                      << shown(got.civis) << " / " << shown(want.civis.c_str()) << ", kmous " << shown(got.kmous)
                      << " / " << shown(want.kmous.c_str());
    }
    return ::testing::AssertionSuccess();
}

struct InstalledEntry {
    std::string directory, name;
};

// Every entry in the system's directories, as the library would find it.
std::vector<InstalledEntry> installed_entries() {
    std::vector<InstalledEntry> found;
    for (const char* directory : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
        std::error_code error;
        if (!fs::is_directory(directory, error)) continue;
        for (const fs::directory_entry& leaf : fs::directory_iterator(directory, error)) {
            if (!leaf.is_directory()) continue;
            for (const fs::directory_entry& file : fs::directory_iterator(leaf.path(), error)) {
                if (file.is_regular_file()) found.push_back({directory, file.path().filename().string()});
            }
        }
    }
    return found;
}

TEST(TerminfoReader, AgreesWithTheLibraryOnEveryInstalledEntry) {
    const std::vector<InstalledEntry> entries = installed_entries();
    if (entries.empty()) GTEST_SKIP() << "no terminfo entries are installed";
    for (const InstalledEntry& e : entries) EXPECT_TRUE(agree(e.directory, e.name));
    RecordProperty("entries", static_cast<int>(entries.size()));
}

// `text` without its padding, $< digits, at most one point, then * or / >,
// the form tputs reads; anything else that starts with $< stays.
std::string without_padding(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "$<") == 0) {
            std::size_t j = i + 2;
            bool digits = false, point = false;
            for (; j < text.size(); ++j) {
                if (text[j] >= '0' && text[j] <= '9') digits = true;
                else if (text[j] == '.' && !point) point = true;
                else break;
            }
            while (j < text.size() && (text[j] == '*' || text[j] == '/')) ++j;
            if (digits && j < text.size() && text[j] == '>') {
                i = j + 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

// The library's expansion of `cup`, with the padding that tputs would turn
// into a delay taken out. Every parameter is passed: the library reads as
// many as the string names.
std::string library_expansion(const std::string& cup, int row, int column) {
    const char* out = tiparm(cup.c_str(), row, column, 0, 0, 0, 0, 0, 0, 0);
    if (out == nullptr) return "(refused)";
    return without_padding(out);
}

// Each installed entry's cursor addressing, expanded by the reader and by
// the library at both places the tool judges it by: the same bytes wherever
// the reader finishes, and the same verdict everywhere.
TEST(CupExpansion, AgreesWithTheLibraryOnEveryInstalledEntry) {
    const std::vector<InstalledEntry> entries = installed_entries();
    if (entries.empty()) GTEST_SKIP() << "no terminfo entries are installed";
    int ansi = 0;
    for (const InstalledEntry& e : entries) {
        const LibraryAnswer a = library_answer(e.directory, e.name);
        if (a.status != 1 || a.cup == "(absent)") continue;
        const char* cup = a.cup.c_str();
        bool library_ansi = true;
        for (const auto& [row, column, ansi_form] : {std::tuple{0, 0, "\x1b[1;1H"}, std::tuple{4, 9, "\x1b[5;10H"}}) {
            const std::string want = library_expansion(a.cup, row, column);
            library_ansi = library_ansi && want == ansi_form;
            char out[256];
            std::size_t length = 0;
            if (expand_cup(cup, row, column, out, sizeof out, length)) {
                EXPECT_EQ(shown(std::string(out, length).c_str()), shown(want.c_str()))
                    << e.name << " cup " << shown(cup) << " at " << row << "," << column;
            }
        }
        EXPECT_EQ(cup_is_ansi(cup), library_ansi) << e.name << " cup " << shown(cup);
        ansi += library_ansi ? 1 : 0;
    }
    RecordProperty("ansi", ansi);
}

// An entry with 16-bit numbers and `strings` user strings of 300 bytes:
// beyond the 4096 bytes that once bounded such an entry, as newer systems
// ship them (xterm-16color). The library reads it while its extended part
// stays within 4096 bytes (13 strings), and refuses it beyond (14).
std::string long_legacy_entry(const std::string& name, int strings) {
    std::string s = name + "|16-bit numbers in more than 4096 bytes,\n"
                           "\tcolors#16, cols#80, lines#24, cup=\\E[%i%p1%d;%p2%dH, civis=\\E[?25l, kmous=\\E[<,\n";
    for (int i = 0; i < strings; ++i) s += "\tZp" + std::string(1, static_cast<char>('a' + i)) + "=" + std::string(300, 'x') + ",\n";
    return s;
}

// What tic writes for the cases the installed entries may not show: both
// number formats, cancelled and extended capabilities, booleans on and off.
TEST(TerminfoReader, AgreesWithTheLibraryOnEntriesMadeWithTic) {
    TempDirectory dir;
    ASSERT_FALSE(dir.path().empty());
    const std::string source =
        "base-ansi|a base,\n"
        "\tam, colors#8, cols#80, lines#24, cup=\\E[%i%p1%d;%p2%dH, civis=\\E[?25l, kmous=\\E[M,\n"
        "cancelled|capabilities cancelled from the base,\n"
        "\tcolors@, civis@, kmous@, use=base-ansi,\n"
        "direct|numbers beyond 16 bits,\n"
        "\tcolors#0x1000000, pairs#0x10000, cup=\\E[%i%p1%d;%p2%dH,\n"
        "user-defined|extended capabilities of every kind,\n"
        "\tTc, AX, U8#1, Ms=\\E]52;%p1%s;%p2%s\\007, Smulx=\\E[4:%p1%dm, colors#256,\n"
        "\tcup=\\E[%i%p1%d;%p2%dH,\n"
        "user-odd|an extended string table of odd length,\n"
        "\tXa=x, Xb=yy, XT, cup=\\E[%i%p1%d;%p2%dH,\n"
        "flags-only|no numbers, no strings,\n"
        "\tgn, hc,\n"
        "generic-ansi|generic with ANSI addressing,\n"
        "\tgn, cup=\\E[%i%p1%d;%p2%dH,\n"
        "paper|hardcopy,\n"
        "\thc, cup=\\E[%i%p1%d;%p2%dH,\n"
        "no-strings|a number alone,\n"
        "\tcols#132,\n" +
        long_legacy_entry("legacy-long", 13) + long_legacy_entry("legacy-long-table", 14);
    ASSERT_TRUE(tic(dir.path(), source, "-x")) << "tic could not compile the entries";
    for (const char* name :
         {"base-ansi", "cancelled", "direct", "user-defined", "user-odd", "flags-only", "generic-ansi", "paper",
          "no-strings", "legacy-long", "legacy-long-table"}) {
        EXPECT_TRUE(agree(dir.path(), name));
    }
    // 16-bit numbers, beyond the old limit: 16 colours and the mouse.
    const std::vector<std::uint8_t> long_legacy = bytes_of(dir.path() + "/l/legacy-long");
    ASSERT_GE(long_legacy.size(), 2u);
    EXPECT_EQ(long_legacy[0] | (long_legacy[1] << 8), 0432);
    EXPECT_GT(long_legacy.size(), 4096u);
    TermEntry legacy{};
    ASSERT_TRUE(load_terminfo("legacy-long", only(dir.path()), legacy));
    EXPECT_EQ(legacy.colors, 16);
    EXPECT_EQ(shown(legacy.kmous), "\\x1b[<");
    // The 32-bit format is the one that holds 16777216 colours.
    const std::vector<std::uint8_t> direct = bytes_of(dir.path() + "/d/direct");
    ASSERT_GE(direct.size(), 2u);
    EXPECT_EQ(direct[0] | (direct[1] << 8), 01036);
    TermEntry entry{};
    ASSERT_TRUE(load_terminfo("direct", only(dir.path()), entry));
    EXPECT_EQ(entry.colors, 16777216);
}

#endif  // VOK_HAVE_TERMINFO_LIBRARY

// ------------------------------------------------------------ where entries are found

class Places : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(root.path().empty());
        for (const char* name : {"terminfo", "home/.terminfo", "dirs-a", "dirs-b", "system"}) {
            fs::create_directories(root.path() + "/" + name);
        }
    }
    std::string at(const std::string& name) const { return root.path() + "/" + name; }
    // An entry named `name` in `directory`, with `colors` colours.
    void entry(const std::string& directory, const std::string& name, int colors) {
        ASSERT_TRUE(tic(at(directory), name + "|an entry,\n\tcolors#" + std::to_string(colors) +
                                           ", cup=\\E[%i%p1%d;%p2%dH,\n"));
    }
    int colors_of(const std::string& name, const TerminfoPlaces& places) {
        TermEntry e{};
        return load_terminfo(name.c_str(), places, e) ? e.colors : -100;
    }
    TempDirectory root;
};

TEST_F(Places, TerminfoThenHomeThenTerminfoDirsThenTheSystem) {
    // Each place has an entry of its own, and all of them share one whose
    // colours say which place was read first.
    entry("terminfo", "shared", 8);
    entry("home/.terminfo", "shared", 16);
    entry("dirs-a", "shared", 88);
    entry("dirs-b", "shared", 256);
    entry("system", "shared", 1000);
    entry("terminfo", "in-terminfo", 8);
    entry("home/.terminfo", "in-home", 16);
    entry("dirs-b", "in-dirs", 256);
    entry("system", "in-system", 1000);
    const std::string dirs = at("dirs-a") + ":" + at("dirs-b");
    const std::string home = at("home");
    const std::string terminfo = at("terminfo");
    const std::string system = at("system");
    const TerminfoPlaces all{terminfo.c_str(), home.c_str(), dirs.c_str(), system.c_str()};
    EXPECT_EQ(colors_of("shared", all), 8);
    EXPECT_EQ(colors_of("in-terminfo", all), 8);
    EXPECT_EQ(colors_of("in-home", all), 16);
    EXPECT_EQ(colors_of("in-dirs", all), 256);
    EXPECT_EQ(colors_of("in-system", all), 1000);
    EXPECT_EQ(colors_of("nowhere", all), -100);
    EXPECT_EQ(colors_of("shared", {nullptr, home.c_str(), dirs.c_str(), system.c_str()}), 16);
    EXPECT_EQ(colors_of("shared", {nullptr, nullptr, dirs.c_str(), system.c_str()}), 88);
    EXPECT_EQ(colors_of("shared", {nullptr, nullptr, nullptr, system.c_str()}), 1000);
    // An empty entry of TERMINFO_DIRS stands for the system's list, in its place.
    const std::string system_first = ":" + dirs;
    EXPECT_EQ(colors_of("shared", {nullptr, nullptr, system_first.c_str(), system.c_str()}), 1000);
    const std::string system_between = at("dirs-b") + "::" + at("dirs-a");
    EXPECT_EQ(colors_of("shared", {nullptr, nullptr, system_between.c_str(), system.c_str()}), 256);
    const std::string nothing_there = at("missing") + ":" + at("also-missing");
    EXPECT_EQ(colors_of("shared", {at("missing").c_str(), at("missing").c_str(), nothing_there.c_str(),
                                   system.c_str()}),
              1000);
}

TEST_F(Places, BothLayoutsAndTheFirstSoundEntry) {
    entry("dirs-a", "xlayout", 8);
    // The hexadecimal layout: "78" for names beginning with x.
    fs::create_directories(at("dirs-b/78"));
    fs::copy_file(at("dirs-a/x/xlayout"), at("dirs-b/78/xhex"));
    EXPECT_EQ(colors_of("xhex", only(at("dirs-b"))), 8);
    // Upper case and other bytes in their two lower-case digits.
    fs::create_directories(at("dirs-b/58"));
    fs::copy_file(at("dirs-a/x/xlayout"), at("dirs-b/58/Xupper"));
    EXPECT_EQ(colors_of("Xupper", only(at("dirs-b"))), 8);
    // A corrupt entry is no entry: the search goes on, as the library's does.
    entry("system", "damaged", 256);
    put_bytes(at("terminfo/d/damaged"), {0x1a, 0x01, 0x10});
    const std::string terminfo = at("terminfo");
    const std::string system = at("system");
    EXPECT_EQ(colors_of("damaged", {terminfo.c_str(), nullptr, nullptr, system.c_str()}), 256);
    EXPECT_EQ(colors_of("damaged", only(terminfo)), -100);
    // A directory, or something that is not a file, in an entry's place.
    fs::create_directories(at("terminfo/s/subdir"));
    EXPECT_EQ(colors_of("subdir", only(terminfo)), -100);
    fs::create_directories(at("terminfo/f"));
    ASSERT_EQ(mkfifo(at("terminfo/f/fifo").c_str(), 0600), 0);
    EXPECT_EQ(colors_of("fifo", only(terminfo)), -100);
}

TEST_F(Places, NamesTheLibraryNeverLooksUp) {
    entry("terminfo", "plain", 8);
    const std::string terminfo = at("terminfo");
    EXPECT_EQ(colors_of("plain", only(terminfo)), 8);
    // A name is a file name in one directory, never a path.
    fs::create_directories(at("terminfo/p/lain"));
    fs::copy_file(at("terminfo/p/plain"), at("terminfo/p/lain/x"));
    for (const char* name : {"", ".", "..", "p/lain/x", "../p/plain", "pla:in"}) {
        EXPECT_EQ(colors_of(name, only(terminfo)), -100) << name;
    }
    EXPECT_EQ(colors_of(std::string(513, 'a'), only(terminfo)), -100);
    TermEntry e{};
    EXPECT_FALSE(load_terminfo(nullptr, only(terminfo), e));
}

// ------------------------------------------------------------ damaged entries

// A sound entry with every section, extended capabilities included, and its
// parts' boundaries.
struct Sample {
    std::vector<std::uint8_t> bytes;
    std::size_t standard_end;  // where the standard string table ends
};

Sample sample_entry(const std::string& directory) {
    const bool ok = tic(directory,
                        "sample|an entry of every part,\n"
                        "\tam, bce, colors#256, cols#80, lines#24, cup=\\E[%i%p1%d;%p2%dH, civis=\\E[?25l,\n"
                        "\tkmous=\\E[<, Tc, U8#1, Ms=\\E]52;%p1%s;%p2%s\\007,\n",
                        "-x");
    Sample s;
    if (!ok) return s;
    s.bytes = bytes_of(directory + "/s/sample");
    if (s.bytes.size() < 12) return s;
    auto word = [&](std::size_t at) { return static_cast<std::size_t>(s.bytes[at] | (s.bytes[at + 1] << 8)); };
    std::size_t end = 12 + word(2) + word(4);
    end += end & 1;
    end += word(6) * (word(0) == 01036 ? 4 : 2) + word(8) * 2 + word(10);
    s.standard_end = end;
    return s;
}

TEST(DamagedEntries, EveryTruncationIsRefusedOrWhole) {
    TempDirectory dir;
    const Sample s = sample_entry(dir.path());
    ASSERT_GT(s.bytes.size(), s.standard_end + 10) << "tic wrote no extended part";
    ASSERT_TRUE(parses(s.bytes));
    for (std::size_t length = 0; length < s.bytes.size(); ++length) {
        const std::vector<std::uint8_t> cut(s.bytes.begin(), s.bytes.begin() + static_cast<long>(length));
        // Cut just after the standard part (and its pad byte), the entry is
        // still whole without its extended capabilities.
        const bool whole = length == s.standard_end || (length == s.standard_end + 1 && (s.standard_end & 1) != 0);
        EXPECT_EQ(parses(cut), whole) << "cut at " << length << " of " << s.bytes.size();
    }
}

TEST(DamagedEntries, InconsistentPartsAreRefused) {
    TempDirectory dir;
    const Sample s = sample_entry(dir.path());
    ASSERT_GT(s.bytes.size(), s.standard_end + 10);
    auto with = [&](std::size_t at, std::uint8_t low, std::uint8_t high) {
        std::vector<std::uint8_t> b = s.bytes;
        b[at] = low;
        b[at + 1] = high;
        return b;
    };
    const std::size_t name_size = s.bytes[2] | (s.bytes[3] << 8);
    const std::size_t booleans = s.bytes[4] | (s.bytes[5] << 8);
    const std::size_t numbers_at = 12 + name_size + booleans + ((name_size + booleans) & 1);
    const std::size_t number_size = (s.bytes[0] | (s.bytes[1] << 8)) == 01036 ? 4 : 2;
    const std::size_t strings_at = numbers_at + (s.bytes[6] | (s.bytes[7] << 8)) * number_size;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"no magic", with(0, 0x1b, 0x5b)},
        {"negative name size", with(2, 0xff, 0xff)},
        {"no name", with(2, 0, 0)},
        {"names beyond the end", with(2, 0xff, 0x7f)},
        {"negative boolean count", with(4, 0xfe, 0xff)},
        {"booleans beyond the end", with(4, 0x00, 0x70)},
        {"numbers beyond the end", with(6, 0x00, 0x70)},
        {"strings beyond the end", with(8, 0x00, 0x70)},
        {"string table beyond the end", with(10, 0x00, 0x70)},
        {"negative string table size", with(10, 0x00, 0x80)},
        {"an offset beyond the table", with(strings_at + 2 * 10, 0xf0, 0x7f)},
        {"a negative offset", with(strings_at + 2 * 10, 0xfd, 0xff)},
        {"a negative number", with(numbers_at, 0xfd, 0xff)},
    };
    {
        std::vector<std::uint8_t> b = s.bytes;
        b[12 + name_size - 1] = 'x';  // the names unterminated
        cases.push_back({"names without their NUL", b});
    }
    {
        std::vector<std::uint8_t> b = s.bytes;
        b[12 + name_size] = 7;  // a boolean neither on, off nor cancelled
        cases.push_back({"a boolean of 7", b});
    }
    {
        std::vector<std::uint8_t> b(s.bytes.begin(), s.bytes.begin() + static_cast<long>(s.standard_end));
        b.back() = 'x';  // the last string runs off the table
        cases.push_back({"a string without its NUL", b});
    }
    {
        std::vector<std::uint8_t> b = s.bytes;
        const std::size_t ext = s.standard_end + (s.standard_end & 1);
        b[ext + 8] = 0xff;  // the extended table larger than what follows
        b[ext + 9] = 0x7f;
        cases.push_back({"an extended table beyond the end", b});
        b = s.bytes;
        b[ext] = 0xff;
        b[ext + 1] = 0xff;
        cases.push_back({"a negative extended count", b});
        b = s.bytes;
        b.back() = 'x';  // the last extended name runs off the table
        cases.push_back({"an extended name without its NUL", b});
    }
    for (const Case& c : cases) {
        EXPECT_FALSE(parses(c.bytes)) << c.what;
    }
}

TEST(DamagedEntries, OversizedEntriesAreRefused) {
    TempDirectory dir;
    const Sample s = sample_entry(dir.path());
    ASSERT_GE(s.bytes.size(), 12u);
    // Bytes beyond the entry are allowed, up to the limit (the sample has
    // 16-bit numbers, whose old limit of 4096 bytes ncurses has left).
    std::vector<std::uint8_t> b(s.bytes.begin(), s.bytes.begin() + static_cast<long>(s.standard_end));
    b.resize(pc::terminal::entry_limit, 0);
    EXPECT_TRUE(parses(b));
    b.push_back(0);
    EXPECT_FALSE(parses(b));
    // And as files, where the reader stops at the limit.
    fs::create_directories(dir.path() + "/b");
    std::vector<std::uint8_t> big(s.bytes.begin(), s.bytes.begin() + static_cast<long>(s.standard_end));
    big.resize(pc::terminal::entry_limit + 4096, 0);
    put_bytes(dir.path() + "/b/big", big);
    TermEntry e{};
    EXPECT_FALSE(load_terminfo("big", only(dir.path()), e));
}

TEST(DamagedEntries, FlippedBytesNeverReadBeyondTheEnd) {
    TempDirectory dir;
    const Sample s = sample_entry(dir.path());
    ASSERT_FALSE(s.bytes.empty());
    // Every byte in turn set to values that stand for sizes, absences and
    // limits; whatever parses must keep its strings inside the entry.
    for (std::size_t at = 0; at < s.bytes.size(); ++at) {
        for (std::uint8_t value : {0x00, 0x01, 0x7f, 0x80, 0xfe, 0xff}) {
            std::vector<std::uint8_t> b = s.bytes;
            b[at] = value;
            TermEntry e{};
            (void)parses(b, e);
        }
    }
}

}  // namespace
