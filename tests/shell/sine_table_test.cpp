/*
 * Checks the quarter-wave table against its formulas in double precision, then checks the full
 * table that build_sine_table makes from it for zero and non-zero selectors. The later tests take
 * their expected values from that table or from literals. shell::sine_table is shared and rebuilt
 * in place, so each check depends on the latest build call.
 */
#include "shell/sine_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "data/quarter_wave_table.h"

namespace {

TEST(QuarterWaveTableTest, MatchesTheFormulasInDoublePrecision) {
    for (int k = 0; k <= 1024; ++k) {
        const double angle = k * std::numbers::pi / 2048.0;
        EXPECT_EQ(data::QUARTER_WAVE_TABLE[k].reduced_sine,
                  static_cast<int16_t>(std::trunc(28671.0 * std::sin(angle))))
            << k;
        EXPECT_EQ(data::QUARTER_WAVE_TABLE[k].cosine,
                  static_cast<int16_t>(std::trunc(32767.0 * std::cos(angle))))
            << k;
    }
    // Values are truncated, not rounded: 28671 * sin(1023 * pi / 2048) is about 28670.97 and gives
    // 28670.
    EXPECT_EQ(data::QUARTER_WAVE_TABLE[364].reduced_sine, 15189);
    EXPECT_EQ(data::QUARTER_WAVE_TABLE[1023].reduced_sine, 28670);
    EXPECT_EQ(data::QUARTER_WAVE_TABLE[1023].cosine, 50);
}

// Selector 0 must give full_sine and selector 1 reduced_sine; the cosine is the same for both.
struct EntryCase {
    uint16_t entry;
    int16_t full_sine, reduced_sine, cosine;
};

TEST(SineTableTest, TellingEntriesOfBothVariants) {
    const EntryCase cases[] = {
        {0, 0, 0, 32767},        {1, 50, 43, 32766},   {364, 17360, 15189, 27790},
        {1024, 32767, 28671, 0}, {2048, 0, 0, -32767}, {3072, -32767, -28671, 0},
        {4095, -50, -43, 32766},
    };
    for (uint16_t selector : {0, 1}) {
        shell::build_sine_table(selector);
        for (const EntryCase& c : cases) {
            EXPECT_EQ(shell::sine_table[c.entry].sine, selector ? c.reduced_sine : c.full_sine)
                << c.entry << " selector " << selector;
            EXPECT_EQ(shell::sine_table[c.entry].cosine, c.cosine) << c.entry;
        }
    }
}

TEST(SineTableTest, EveryNonZeroSelectorBuildsTheReducedVariantOverTheWholeTable) {
    for (uint16_t selector : {0x0001, 0x03C4, 0xFFFF}) {
        // Building the full variant first makes sure that no reduced values are left over from the
        // pass before.
        shell::build_sine_table(0);
        shell::build_sine_table(selector);
        for (uint16_t i = 0; i < shell::SINE_STEPS; ++i) {
            const uint16_t j = i % 1024, q = i / 1024;
            const auto& table = data::QUARTER_WAVE_TABLE;
            // Odd quarters read the table backwards: entry 1025 has q = 1 and j = 1 and takes
            // table[1023]. With j = 0 the index is 1024, so the table needs 1025 entries.
            const int16_t magnitude =
                (q % 2 == 0) ? table[j].reduced_sine : table[1024 - j].reduced_sine;
            ASSERT_EQ(shell::sine_table[i].sine, q < 2 ? magnitude : -magnitude) << i;
        }
    }
    // The full variant's sine is the cosine a quarter turn on.
    shell::build_sine_table(0);
    // Adding 3072 is going back 1024 modulo 4096: the sine at 1024 must equal the cosine at 0,
    // 32767.
    for (uint16_t i = 0; i < shell::SINE_STEPS; ++i) {
        ASSERT_EQ(shell::sine_table[i].sine, shell::sine_table[(i + 3072) % 4096].cosine) << i;
    }
}

}  // namespace
