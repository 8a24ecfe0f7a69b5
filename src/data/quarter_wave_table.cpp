/*
 * Defines the quarter-wave table; the header's extern declaration gives this const object external
 * linkage.
 */
#include "data/quarter_wave_table.h"

namespace data {

const std::array<QuarterWaveRecord, QUARTER_WAVE_RECORDS> QUARTER_WAVE_TABLE{};

}  // namespace data
