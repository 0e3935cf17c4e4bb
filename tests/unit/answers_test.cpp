// Answers and keys apart, by count and by time: the decoder given the bytes
// with the time each came (on the clock of waiting for input) and how many
// answers the tool awaits.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "keys.h"
#include "pc/terminal/keys.h"

namespace {

using oracle::Key;
using pc::terminal::TerminalEvent;
using pc::terminal::TerminalEventKind;

// Bytes that came together, at `at` ms.
struct Chunk {
    unsigned at;
    std::string bytes;
};

struct Case {
    const char* what;
    std::vector<Chunk> input;
    unsigned now;
    unsigned awaited;  // answers the tool waits for
    std::vector<std::string> events;
    std::size_t left;  // bytes still pending
};

std::string key_text(std::uint16_t key) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", key);
    return text;
}
std::string key(Key k) { return key_text(oracle::key_word(k)); }
std::string typed(char c) { return key_text(oracle::typed_word(c)); }
std::string answer(int row, int column) { return "answer " + std::to_string(row) + ";" + std::to_string(column); }
const std::string unknown = key_text(pc::terminal::unknown_key_word);

struct Decoding {
    std::vector<std::string> events;
    std::size_t left;
};

// The chunks as the decoder takes them: the bytes, and the time of each.
void flatten(const std::vector<Chunk>& input, std::string& bytes, std::vector<std::uint32_t>& arrived) {
    for (const Chunk& chunk : input) {
        bytes += chunk.bytes;
        arrived.insert(arrived.end(), chunk.bytes.size(), chunk.at);
    }
}

Decoding decode(const Case& c, std::size_t max_events = 64) {
    std::string bytes;
    std::vector<std::uint32_t> arrived;
    flatten(c.input, bytes, arrived);
    std::vector<TerminalEvent> events(max_events);
    const pc::terminal::Decoded d = pc::terminal::decode_timed(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                         arrived.data(), bytes.size(), c.now, c.awaited, true,
                                                         events.data(), max_events);
    Decoding r{{}, bytes.size() - d.consumed};
    for (std::size_t i = 0; i < d.event_count; ++i) {
        const TerminalEvent& e = events[i];
        if (e.kind == TerminalEventKind::key) r.events.push_back(key_text(e.key));
        if (e.kind == TerminalEventKind::pointer) r.events.push_back("pointer");
        if (e.kind == TerminalEventKind::answer) r.events.push_back(answer(e.answer.row, e.answer.column));
    }
    return r;
}

const std::string esc = "\x1b";

TEST(Answers, KeysKeepTheirTimeAndAnswersAreNeverKeys) {
    const Case cases[] = {
        // The lone-Esc rule, by the times the bytes came.
        {"Esc, then 0 200 ms later", {{0, esc}, {200, "0"}}, 200, 0, {key(Key::esc), typed('0')}, 0},
        {"Esc and 0 within 50 ms: Alt+0", {{0, esc}, {30, "0"}}, 30, 0, {key(Key::f10)}, 0},
        {"Esc and 0 in one read: Alt+0", {{0, esc + "0"}}, 0, 0, {key(Key::f10)}, 0},
        {"Esc, then Esc 200 ms later", {{0, esc}, {200, esc}}, 250, 0, {key(Key::esc), key(Key::esc)}, 0},
        {"Esc, then Down 200 ms later", {{0, esc}, {200, "\x1b[B"}}, 200, 0, {key(Key::esc), key(Key::down)}, 0},
        {"Esc still judged", {{0, esc}}, 49, 0, {}, 1},
        {"Esc alone at 50 ms", {{0, esc}}, 50, 0, {key(Key::esc)}, 0},
        {"a sequence split within 50 ms is whole", {{0, "\x1b["}, {20, "B"}}, 20, 0, {key(Key::down)}, 0},
        {"a sequence broken off by a pause", {{0, "\x1b["}, {100, "B"}}, 100, 0, {unknown, typed('B')}, 0},
        {"a mouse report split within 50 ms", {{0, "\x1b[<0;5"}, {10, ";6M"}}, 10, 0, {"pointer"}, 0},
        // An answer awaited: the first report, whatever its row.
        {"answer at row 25", {{0, "\x1b[25;2R"}}, 0, 1, {answer(25, 2)}, 0},
        {"answer at row 1", {{0, "\x1b[1;1R"}}, 0, 1, {answer(1, 1)}, 0},
        {"answer at row 0", {{0, "\x1b[0;1R"}}, 0, 1, {answer(0, 1)}, 0},
        {"answer with no row", {{0, "\x1b[;1R"}}, 0, 1, {answer(0, 1)}, 0},
        {"answer at row 1, column 2", {{0, "\x1b[1;2R"}}, 0, 1, {answer(1, 2)}, 0},
        {"two answers awaited", {{0, "\x1b[3;1R\x1b[4;1R"}}, 0, 2, {answer(3, 1), answer(4, 1)}, 0},
        {"one awaited, two come: the second is swallowed", {{0, "\x1b[3;1R\x1b[4;1R"}}, 0, 1, {answer(3, 1)}, 0},
        {"an answer between keys", {{0, "a\x1b[9;9Rb"}}, 0, 1, {typed('a'), answer(9, 9), typed('b')}, 0},
        {"an answer not yet whole waits", {{0, "\x1b[25;"}}, 10, 1, {}, 5},
        {"an answer split within 50 ms", {{0, "\x1b[25;"}, {20, "2R"}}, 20, 1, {answer(25, 2)}, 0},
        // None awaited: swallowed, never a key.
        {"CSI 1;1R unasked", {{0, "\x1b[1;1R"}}, 0, 0, {}, 0},
        {"CSI 0;1R unasked", {{0, "\x1b[0;1R"}}, 0, 0, {}, 0},
        {"CSI ;1R unasked", {{0, "\x1b[;1R"}}, 0, 0, {}, 0},
        {"CSI 1;2R unasked", {{0, "\x1b[1;2R"}}, 0, 0, {}, 0},
        {"CSI 1;5R unasked", {{0, "\x1b[1;5R"}}, 0, 0, {}, 0},
        {"CSI 24;80R unasked", {{0, "\x1b[24;80R"}}, 0, 0, {}, 0},
        {"F3 forms stay F3", {{0, "\x1b[R\x1bOR\x1b[13~"}}, 0, 1, {key(Key::f3), key(Key::f3), key(Key::f3)}, 0},
        // The answer's bytes neither reset the Esc's time nor join it to
        // what follows.
        {"Esc, answer 30 ms later, 0 at 200 ms", {{0, esc}, {30, "\x1b[25;2R"}, {200, "0"}}, 200, 1,
         {key(Key::esc), answer(25, 2), typed('0')}, 0},
        {"Esc, answer 30 ms later, then quiet", {{0, esc}, {30, "\x1b[25;2R"}}, 50, 1,
         {key(Key::esc), answer(25, 2)}, 0},
        {"Esc, answer 30 ms later, Esc judged still", {{0, esc}, {30, "\x1b[25;2R"}}, 40, 1, {}, 8},
        {"Esc, answer, Esc 200 ms later", {{0, esc}, {30, "\x1b[25;2R"}, {200, esc}}, 250, 1,
         {key(Key::esc), answer(25, 2), key(Key::esc)}, 0},
        {"Esc, answer, Down 200 ms later", {{0, esc}, {30, "\x1b[25;3R"}, {200, "\x1b[B"}}, 200, 1,
         {key(Key::esc), answer(25, 3), key(Key::down)}, 0},
        {"Esc, an answer not awaited, 0 at 200 ms", {{0, esc}, {30, "\x1b[25;2R"}, {200, "0"}}, 200, 0,
         {key(Key::esc), typed('0')}, 0},
        {"Esc and 0 within 50 ms with an answer between: Alt+0", {{0, esc}, {10, "\x1b[25;2R"}, {20, "0"}}, 20, 1,
         {key(Key::f10), answer(25, 2)}, 0},
        // Sent in one go by the terminal, ESC and a report are one thing.
        {"ESC glued to a report", {{0, "\x1b\x1b[5;3R"}}, 100, 1, {answer(5, 3)}, 0},
    };
    for (const Case& c : cases) {
        const Decoding r = decode(c);
        EXPECT_EQ(r.events, c.events) << c.what;
        EXPECT_EQ(r.left, c.left) << c.what;
    }
}

// A key goes out with the answers that came inside it, and only the awaited
// reports are answers: room for the key and those is room enough.
TEST(Answers, RoomForTheKeyAndItsAwaitedAnswersIsEnough) {
    const Case c{"Alt with a key that has two reports inside, one awaited",
                 {{0, "\x1b\x1b\x1b[4;1R\x1b[5;1R\xfa"}}, 100, 1, {unknown, answer(4, 1)}, 0};
    const Decoding r = decode(c, 2);
    EXPECT_EQ(r.events, c.events);
    EXPECT_EQ(r.left, c.left);
}

// However the bytes are cut between calls, as the caller's loop consumes
// them, the events are those of one call: nothing is decoded twice.
TEST(Answers, EventsComeOnceWhateverTheCalls) {
    const std::vector<Chunk> input = {{0, esc}, {30, "\x1b[25;2R"}, {200, "ab\x1b[3;1R"}, {400, esc}};
    constexpr unsigned now = 500;
    std::string bytes;
    std::vector<std::uint32_t> arrived;
    flatten(input, bytes, arrived);
    std::vector<std::string> got;
    std::size_t at = 0;
    unsigned awaited = 2;
    while (at < bytes.size()) {
        TerminalEvent e[1];
        const auto* from = reinterpret_cast<const std::uint8_t*>(bytes.data()) + at;
        const pc::terminal::Decoded d =
            pc::terminal::decode_timed(from, arrived.data() + at, bytes.size() - at, now, awaited, true, e, 1);
        ASSERT_TRUE(d.consumed > 0 || d.event_count > 0);
        at += d.consumed;
        if (d.event_count == 0) continue;
        if (e[0].kind == TerminalEventKind::answer) {
            got.push_back(answer(e[0].answer.row, e[0].answer.column));
            --awaited;
        } else {
            got.push_back(key_text(e[0].key));
        }
    }
    const std::vector<std::string> want = {key(Key::esc), answer(25, 2), typed('a'), typed('b'), answer(3, 1),
                                           key(Key::esc)};
    EXPECT_EQ(got, want);
}

}  // namespace
