#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pc/terminal/caps.h"
#include "pc/terminal/glyph_probe.h"

namespace {

// The three names in order of precedence, with nullptr for a variable that is not set.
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

TEST(GlyphProbe, TheQuestionIsWrittenAndErasedUnseen) {
    char out[96];
    std::size_t n = pc::terminal::encode_glyph_probe(24, true, out, sizeof out);
    EXPECT_EQ(std::string(out, n), "\x1b[?25l\x1b[25H\x1b[30;40m\xc3\xa9\x1b[m\x1b[6n\x1b[25H\x1b[K");
    // A cursor that cannot be hidden is left alone.
    n = pc::terminal::encode_glyph_probe(0, false, out, sizeof out);
    EXPECT_EQ(std::string(out, n), "\x1b[1H\x1b[30;40m\xc3\xa9\x1b[m\x1b[6n\x1b[1H\x1b[K");
    EXPECT_EQ(pc::terminal::encode_glyph_probe(24, true, out, 8), 0U);
}

TEST(GlyphProbe, TheColumnOfTheAnswerDecides) {
    struct ColumnCase {
        int column;
        GlyphSet glyphs;
    };
    // One column on: the two bytes were one character; two: each byte a
    // character of its own; anything else fits neither.
    const ColumnCase cases[] = {{2, GlyphSet::utf8}, {3, GlyphSet::line_drawing}, {1, GlyphSet::unknown},
                                {4, GlyphSet::unknown}, {0, GlyphSet::unknown}};
    for (const ColumnCase& c : cases) EXPECT_EQ(pc::terminal::glyph_set_answered(c.column), c.glyphs) << c.column;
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
