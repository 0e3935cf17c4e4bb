#include "pc/emulated/notice.h"


namespace pc::emulated {

namespace {

void put(Notice& n, const char* text) {
    while (*text != '\0' && n.length < notice_capacity) n.text[n.length++] = *text++;
}

void put_number(Notice& n, int value) {
    char digits[12];
    int count = 0;
    auto left = static_cast<unsigned>(value > 0 ? value : 0);
    do {
        digits[count++] = static_cast<char>('0' + left % 10);
        left /= 10;
    } while (left != 0);
    while (count > 0 && n.length < notice_capacity) n.text[n.length++] = digits[--count];
}

// Lines of `text` from `at` to `end`, from screen row `row` on; the row after
// the last line.
int wrap(Notice& n, std::size_t at, std::size_t end, int row, ScreenSize size, bool spare_last_cell) {
    for (; row < size.rows && at < end; ++row) {
        const int width = row == size.rows - 1 && spare_last_cell ? size.columns - 1 : size.columns;
        if (width <= 0) break;
        while (at < end && n.text[at] == ' ') ++at;
        std::size_t take = end - at;
        if (take > static_cast<std::size_t>(width)) {
            // Break at the last space that fits; a word longer than the
            // whole width is cut.
            std::size_t cut = static_cast<std::size_t>(width);
            while (cut > 0 && n.text[at + cut] != ' ') --cut;
            take = cut > 0 ? cut : static_cast<std::size_t>(width);
        }
        if (take > 0) {
            n.lines[n.line_count++] = {static_cast<std::uint16_t>(at), static_cast<std::uint16_t>(take)};
        }
        at += take;
    }
    return row;
}

}  // namespace

void build_notice(ScreenSize size, const NoticeWords& words, bool spare_last_cell, Notice& notice) {
    notice.length = 0;
    notice.line_count = 0;
    put(notice, "vokcolor needs a ");
    put(notice, words.screen);
    put(notice, " of at least ");
    put_number(notice, columns);
    put(notice, " x ");
    put_number(notice, short_rows);
    put(notice, "; this one is ");
    put_number(notice, size.columns);
    put(notice, " x ");
    put_number(notice, size.rows);
    put(notice, ". Esc quits.");
    const int row = wrap(notice, 0, notice.length, 0, size, spare_last_cell);
    if (words.last_line != nullptr) {
        const std::size_t start = notice.length;
        put(notice, words.last_line);
        wrap(notice, start, notice.length, row, size, spare_last_cell);
    }
}

}  // namespace pc::emulated
