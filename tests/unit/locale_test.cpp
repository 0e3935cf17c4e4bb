#include <gtest/gtest.h>

#include "pc/posix/present.h"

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
        EXPECT_EQ(pc::posix::utf8_locale_named(c.lc_all, c.lc_ctype, c.lang), c.utf8)
            << (c.lc_all ? c.lc_all : "-") << " " << (c.lc_ctype ? c.lc_ctype : "-") << " " << (c.lang ? c.lang : "-");
    }
}

}  // namespace
