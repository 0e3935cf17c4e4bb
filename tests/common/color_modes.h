// The presentation each colour mode of the terminal layer must come out in,
// as the oracle names what a terminal of that kind shows.
#pragma once

#include "palette.h"
#include "pc/posix/caps.h"

namespace oracle {

struct ColorModeRow {
    pc::posix::ColorMode colors;
    Mode mode;
};

inline constexpr ColorModeRow color_modes[] = {{pc::posix::ColorMode::truecolor, Mode::truecolor},
                                               {pc::posix::ColorMode::xterm256, Mode::xterm256},
                                               {pc::posix::ColorMode::ansi16, Mode::ansi16},
                                               {pc::posix::ColorMode::ansi8, Mode::ansi8},
                                               {pc::posix::ColorMode::none, Mode::mono}};

constexpr Mode mode_of(pc::posix::ColorMode colors) {
    for (const ColorModeRow& row : color_modes) {
        if (row.colors == colors) return row.mode;
    }
    return Mode::mono;
}

}  // namespace oracle
