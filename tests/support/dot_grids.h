// The two captioned grids of the dot scene, written out from their layout and
// the carried caption bitmaps, with the full sine computed from the
// quarter-wave formula rather than taken from the program's table.
#pragma once

#include <cstdint>

#include "scenes/dots/dot_sets.h"

namespace testing_host {

// The full-variant sine of a table entry (any integer; taken modulo 4096).
int16_t full_variant_sine(int32_t entry);

// Background dots on an arc in front, glyph dots on the arc mirrored behind.
scenes::DotSet curved_grid_model();
// The layout mirrored left to right; glyphs at z +1024, background at -1024.
scenes::DotSet flat_grid_model();

}  // namespace testing_host
