// The presentation each colour mode of the terminal layer must come out in,
// as the oracle names what a terminal of that kind shows.
#pragma once

#include "palette.h"
#include "pc/terminal/caps.h"

namespace oracle {

struct ColorModeRow {
    pc::terminal::ColorMode colors;
    Mode mode;
};

inline constexpr ColorModeRow color_modes[] = {{pc::terminal::ColorMode::truecolor, Mode::truecolor},
                                               {pc::terminal::ColorMode::xterm256, Mode::xterm256},
                                               {pc::terminal::ColorMode::ansi16, Mode::ansi16},
                                               {pc::terminal::ColorMode::ansi8, Mode::ansi8},
                                               {pc::terminal::ColorMode::none, Mode::mono}};

constexpr Mode mode_of(pc::terminal::ColorMode colors) {
    for (const ColorModeRow& row : color_modes) {
        if (row.colors == colors) return row.mode;
    }
    return Mode::mono;
}

}  // namespace oracle
