/*
 * Unfolds one quarter of a wave into a full turn by reading it forwards or backwards and changing
 * signs. The selector affects the sines alone; the cosines come out the same in both variants.
 */
#include "shell/sine_table.h"

#include "data/quarter_wave_table.h"

namespace shell {

std::array<SineEntry, SINE_STEPS> sine_table{};

namespace {
constexpr uint16_t QUARTER = 1024;

int16_t negate(int16_t v) { return static_cast<int16_t>(-v); }
}  // namespace

void build_sine_table(uint16_t variant_selector) {
    const auto& q = data::QUARTER_WAVE_TABLE;
    const bool reduced = variant_selector != 0;
    // Sines of all four quadrants first, then the cosines, each in entry order.
    for (uint16_t i = 0; i < SINE_STEPS; ++i) {
        const uint16_t quadrant = i / QUARTER, j = i % QUARTER;
        const data::QuarterWaveRecord& near = q[j];
        // For j = 0 this is record 1024, so the quarter table must hold 1025 records, both ends
        // included.
        const data::QuarterWaveRecord& far = q[QUARTER - j];
        int16_t sine = 0;
        switch (quadrant) {
            case 0:
                // A sine is the cosine of the complementary angle, so the full variant needs no
                // sine column.
                sine = reduced ? near.reduced_sine : far.cosine;
                break;
            case 1:
                sine = reduced ? far.reduced_sine : near.cosine;
                break;
            case 2:
                // Entry 3000 lands here with j = 952: its full sine is minus the cosine of record
                // 72.
                sine = negate(reduced ? near.reduced_sine : far.cosine);
                break;
            default:
                sine = negate(reduced ? far.reduced_sine : near.cosine);
                break;
        }
        sine_table[i].sine = sine;
    }
    for (uint16_t i = 0; i < SINE_STEPS; ++i) {
        const uint16_t quadrant = i / QUARTER, j = i % QUARTER;
        int16_t cosine = 0;
        switch (quadrant) {
            case 0:
                cosine = q[j].cosine;
                break;
            case 1:
                cosine = negate(q[QUARTER - j].cosine);
                break;
            case 2:
                cosine = negate(q[j].cosine);
                break;
            default:
                cosine = q[QUARTER - j].cosine;
                break;
        }
        sine_table[i].cosine = cosine;
    }
}

}  // namespace shell
