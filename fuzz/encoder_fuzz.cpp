// The frame encoder against the terminal model: any two frames, any colour
// mode, locale and cursor ability, any terminal size, the running image or
// the last. Played on a terminal that shows the first frame, the bytes must
// show the second exactly, as the oracle's presentation rules say.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "color_modes.h"
#include "pc/terminal/encoder.h"
#include "terminal_model.h"

namespace {

using pc::terminal::Capabilities;
using pc::terminal::ColorMode;
using pc::terminal::Frame;
using pc::terminal::Moment;
using pc::emulated::ScreenSize;
namespace em = pc::emulated;

std::vector<char> out(pc::terminal::max_frame_bytes);

std::string encode(const Frame& shown, const Frame& next, ScreenSize size, Moment moment, const Capabilities& caps) {
    return std::string(out.data(), pc::terminal::encode_frame(shown, next, size, moment, caps, out.data(), out.size()));
}

void check(const oracle::Terminal& t, const Frame& f, const oracle::Presentation& p, const char* what) {
    const std::string wrong = oracle::shown_differences(t, expected::screen_of_video(f.cells, f.cursor_row, f.cursor_column), p);
    if (wrong.empty()) return;
    std::fprintf(stderr, "encoder_fuzz: %s\n%s", what, wrong.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const oracle::ColorModeRow& m =
        oracle::color_modes[input.ConsumeIntegralInRange<int>(0, static_cast<int>(std::size(oracle::color_modes)) - 1)];
    Capabilities caps{m.colors, input.ConsumeBool(), input.ConsumeBool()};
    caps.line_drawing = input.ConsumeBool();
    const ScreenSize terminal{input.ConsumeIntegralInRange<int>(1, 140), input.ConsumeIntegralInRange<int>(1, 60)};
    const Moment moment = input.ConsumeBool() ? Moment::last : Moment::running;
    const bool known = input.ConsumeBool();

    // The first frame: the input's bytes over and over, blanks without any.
    static Frame first;
    const std::vector<std::uint8_t> fill = input.ConsumeBytes<std::uint8_t>(input.ConsumeIntegralInRange<int>(0, 512));
    for (int i = 0; i < em::video_bytes; ++i) {
        first.cells[i] = fill.empty() ? (i % 2 == 0 ? ' ' : 0x07) : fill[static_cast<std::size_t>(i) % fill.size()];
    }
    first.cursor_row = input.ConsumeIntegral<std::uint8_t>();
    first.cursor_column = input.ConsumeIntegral<std::uint8_t>();
    first.known = true;
    // The second: cells of the first changed, the cursor moved.
    static Frame second;
    second = first;
    second.cursor_row = input.ConsumeIntegral<std::uint8_t>();
    second.cursor_column = input.ConsumeIntegral<std::uint8_t>();
    while (input.remaining_bytes() >= 4) {
        const int cell = input.ConsumeIntegralInRange<int>(0, em::rows * em::columns - 1);
        second.cells[2 * cell] = input.ConsumeIntegral<std::uint8_t>();
        second.cells[2 * cell + 1] = input.ConsumeIntegral<std::uint8_t>();
    }

    const oracle::Presentation running{m.mode, caps.utf8, caps.hide_cursor, false, caps.line_drawing};
    static Frame unknown;
    unknown.known = false;
    oracle::Terminal t(terminal.rows, terminal.columns);
    if (known) {
        t.feed(encode(unknown, first, terminal, Moment::running, caps));
        check(t, first, running, "the first frame");
    }
    t.feed(encode(known ? first : unknown, second, terminal, moment, caps));
    oracle::Presentation p = running;
    p.last_image = moment == Moment::last;
    check(t, second, p, "the second frame");
    return 0;
}
