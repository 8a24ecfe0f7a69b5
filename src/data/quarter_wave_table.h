// The quarter-wave table the program carries: the source of every sine and
// cosine in the shared table.
#pragma once

#include <array>
#include <cstdint>

namespace data {

// Record k of the quarter turn, k = 0..1024.
struct QuarterWaveRecord {
    int16_t reduced_sine;  // trunc(28671 * sin(k * pi / 2048))
    int16_t cosine;        // trunc(32767 * cos(k * pi / 2048))
};
static_assert(sizeof(QuarterWaveRecord) == 4);

constexpr uint16_t QUARTER_WAVE_RECORDS = 1025;
extern const std::array<QuarterWaveRecord, QUARTER_WAVE_RECORDS> QUARTER_WAVE_TABLE;
static_assert(sizeof(QUARTER_WAVE_TABLE) == 4100);

}  // namespace data
