#include "data/dot_palette.h"

#include <cstddef>

namespace data {
namespace {

struct KeyColour {
    uint8_t entry, red, green, blue;
};

// The ramp passes through these colours, rising slowly at first and faster
// toward its bright end; between them each component runs linearly, rounded
// down, so none ever falls.
constexpr std::array<KeyColour, 11> RAMP_KEYS{{
    {5, 0, 0, 0},
    {6, 0, 0, 1},
    {30, 1, 1, 3},
    {64, 1, 1, 7},
    {96, 2, 2, 11},
    {128, 3, 5, 16},
    {160, 5, 10, 25},
    {192, 7, 15, 33},
    {224, 14, 27, 44},
    {240, 17, 33, 50},
    {243, 18, 34, 51},
}};

constexpr uint8_t between(uint8_t from, uint8_t to, int step, int steps) {
    return static_cast<uint8_t>(from + (to - from) * step / steps);
}

constexpr std::array<uint8_t, 768> make_dot_palette() {
    std::array<uint8_t, 768> palette{};
    for (size_t k = 0; k + 1 < RAMP_KEYS.size(); ++k) {
        const KeyColour a = RAMP_KEYS[k], b = RAMP_KEYS[k + 1];
        const int steps = b.entry - a.entry;
        for (int step = 0; step <= steps; ++step) {
            const size_t colour = a.entry + static_cast<size_t>(step);
            palette[3 * colour] = between(a.red, b.red, step, steps);
            palette[3 * colour + 1] = between(a.green, b.green, step, steps);
            palette[3 * colour + 2] = between(a.blue, b.blue, step, steps);
        }
    }
    return palette;
}

}  // namespace

constinit const std::array<uint8_t, 768> DOT_PALETTE = make_dot_palette();

}  // namespace data
