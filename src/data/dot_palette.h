// The dot scene's palette: a ramp from black to blue over colours 0..243, so
// that nearer (higher-coloured) dots are brighter; 244..255 black.
#pragma once

#include <array>
#include <cstdint>

namespace data {

// 256 colours of red, green, blue, 0..63 (the program's Palette).
extern const std::array<uint8_t, 768> DOT_PALETTE;

}  // namespace data
