// The least a terminal must be sent to show a change, counted the same way
// for every change the benchmark measures.
#pragma once

#include <string>

#include "terminal_model.h"  // the oracle's

namespace bench {

// What the terminal shows before the change: nullptr when nothing is known
// (the first screen), so that every cell counts as changed.
struct Before {
    const oracle::Grid* grid;
    oracle::Style look;   // the rendition in force
    bool cursor_placed;   // the cursor stands where `grid` says (no pending wrap)
};

// Each row's runs of changed cells, left to right: one cursor move (CUP in
// its shortest form, none when the cursor already stands there), one SGR
// wherever the rendition changes (the shorter of the changed parameters
// alone and a reset with the whole rendition; palette colours below 16 in
// their short forms), each character in UTF-8. Then the cursor: CUP to it
// unless it is there, DECTCEM where its visibility changes (always on the
// first screen). No reset at the end, no clear, no gap sent again.
std::string minimal_encoding(const Before& before, const oracle::Grid& after);

}  // namespace bench
