#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pc/terminal/caps.h"
#include "pc/terminal/glyph_probe.h"

namespace {

struct LocaleCase {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
};

TEST(Locale, TheFirstNameSetDecides) {
    const LocaleCase cases[] = {
        {nullptr, nullptr, nullptr, false},
        {nullptr, nullptr, "", false},
        {nullptr, nullptr, "C", false},
        {nullptr, nullptr, "POSIX", false},
        {nullptr, nullptr, "C.UTF-8", true},
        {nullptr, nullptr, "C.utf8", true},
        {nullptr, nullptr, "en_US.UTF-8", true},
        {nullptr, nullptr, "de_DE.utf-8@euro", true},
        {nullptr, nullptr, "de_DE@euro", false},
        {nullptr, nullptr, "en_US", false},
        {nullptr, nullptr, "en_US.ISO-8859-1", false},
        {nullptr, nullptr, "ja_JP.eucJP", false},
        {nullptr, nullptr, "en_US.UTF-16", false},
        {nullptr, nullptr, "en_US.UTF-8x", false},
        {nullptr, nullptr, "en_US.UTF", false},
        // as some systems set LC_CTYPE: the character set alone
        {nullptr, "UTF-8", "C", true},
        // a locale this system may not have still names the terminal's set
        {nullptr, nullptr, "xx_YY.UTF-8", true},
        {"C", nullptr, "C.UTF-8", false},
        {"C.UTF-8", "C", "C", true},
        {"", "C.UTF-8", "C", true},
        {"", "", "en_GB.UTF-8", true},
        {nullptr, "C", "C.UTF-8", false},
    };
    for (const LocaleCase& c : cases) {
        EXPECT_EQ(pc::terminal::utf8_locale_named(c.lc_all, c.lc_ctype, c.lang), c.utf8)
            << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " " << (c.lang ? c.lang : "-");
    }
}

using pc::terminal::GlyphSet;

TEST(GlyphProbe, TwoBytesAtTheStartOfTheRowThenTheQuestion) {
    char out[64];
    std::size_t n = pc::terminal::encode_glyph_probe(24, out, sizeof out);
    EXPECT_EQ(std::string(out, n), "\x1b[25H\xc3\xa9\x1b[6n");
    n = pc::terminal::encode_glyph_probe_erase(24, out, sizeof out);
    EXPECT_EQ(std::string(out, n), "\x1b[25H\x1b[K");
    EXPECT_EQ(pc::terminal::encode_glyph_probe(24, out, 4), 0U);
}

struct AnswerCase {
    const char* bytes;
    bool found;
    std::size_t start;
    std::size_t length;
    GlyphSet glyphs;
};

TEST(GlyphProbe, TheColumnOfTheAnswerDecides) {
    const AnswerCase cases[] = {
        // one column on: the two bytes were one character
        {"\x1b[25;2R", true, 0, 7, GlyphSet::utf8},
        // two: each byte a character of its own
        {"\x1b[25;3R", true, 0, 7, GlyphSet::line_drawing},
        {"\x1b[2;3R", true, 0, 6, GlyphSet::line_drawing},
        // an answer that fits neither: nothing is known
        {"\x1b[25;1R", true, 0, 7, GlyphSet::unknown},
        {"\x1b[25;4R", true, 0, 7, GlyphSet::unknown},
        // keys typed before and after stay where they are
        {"ab\x1b[25;2Rc", true, 2, 7, GlyphSet::utf8},
        {"\x1b[A\x1b[25;3R", true, 3, 7, GlyphSet::line_drawing},
        // Shift+F3 and the other keys of that form have row 1: keys, not the answer
        {"\x1b[1;2R", false, 0, 0, GlyphSet::unknown},
        {"\x1b[1;2R\x1b[24;2R", true, 6, 7, GlyphSet::utf8},
        // not yet whole: the rest is awaited
        {"\x1b[25;", false, 0, 0, GlyphSet::unknown},
        {"\x1b[25", false, 0, 0, GlyphSet::unknown},
        {"\x1b", false, 0, 0, GlyphSet::unknown},
        {"", false, 0, 0, GlyphSet::unknown},
        {"\x1b[25;2H", false, 0, 0, GlyphSet::unknown},
        {"\x1b[;2R", false, 0, 0, GlyphSet::unknown},
    };
    for (const AnswerCase& c : cases) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(c.bytes);
        const pc::terminal::GlyphProbeAnswer a = pc::terminal::find_glyph_probe_answer(bytes, std::strlen(c.bytes));
        EXPECT_EQ(a.found, c.found) << c.bytes + 1;
        if (!c.found) continue;
        EXPECT_EQ(a.start, c.start) << c.bytes + 1;
        EXPECT_EQ(a.length, c.length) << c.bytes + 1;
        EXPECT_EQ(a.glyphs, c.glyphs) << c.bytes + 1;
    }
}

TEST(GlyphProbe, TheAnswerSetsTheGlyphs) {
    struct SetCase {
        GlyphSet glyphs;
        bool utf8;
        bool line_drawing;
    };
    const SetCase cases[] = {
        {GlyphSet::utf8, true, false},
        {GlyphSet::line_drawing, false, true},
        {GlyphSet::unknown, false, false},
    };
    for (const SetCase& c : cases) {
        pc::terminal::Capabilities caps{pc::terminal::ColorMode::xterm256, false, true};
        pc::terminal::apply_glyph_set(c.glyphs, caps);
        EXPECT_EQ(caps.utf8, c.utf8) << int(c.glyphs);
        EXPECT_EQ(caps.line_drawing, c.line_drawing) << int(c.glyphs);
        EXPECT_EQ(caps.colors, pc::terminal::ColorMode::xterm256);
    }
}

}  // namespace
