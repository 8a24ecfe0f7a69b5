// The player's carried tables against the values that identify them.
#include <gtest/gtest.h>

#include <cmath>

#include "data/card_tables.h"
#include "data/period_table.h"

namespace {

using data::PERIOD_TABLE;
using data::PERIOD_TO_NOTE;

// Walks one note down through the sixteen finetune rows, so that a column can be compared as a
// list; the note has to lie in 0 to 35.
std::vector<uint16_t> column(int note) {
    std::vector<uint16_t> values;
    for (const auto& row : PERIOD_TABLE) values.push_back(row[note]);
    return values;
}

// Row 0 and columns 0, 12 and 35 are compared exactly, and row 8 by way of row 0. The remaining
// entries are held only to the tolerance of the closing loop.
TEST(PlayerTables, PeriodTableHasTheStandardFinetuneRows) {
    const std::vector<uint16_t> row_0(PERIOD_TABLE[0].begin(), PERIOD_TABLE[0].end());
    EXPECT_EQ(row_0,
              (std::vector<uint16_t>{856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                     428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                     214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113}));
    EXPECT_EQ(column(0), (std::vector<uint16_t>{856, 850, 844, 838, 832, 826, 820, 814, 907, 900,
                                                894, 887, 881, 875, 868, 862}));
    EXPECT_EQ(column(12), (std::vector<uint16_t>{428, 425, 422, 419, 416, 413, 410, 407, 453, 450,
                                                 447, 444, 441, 437, 434, 431}));
    EXPECT_EQ(column(35), (std::vector<uint16_t>{113, 113, 112, 111, 110, 109, 109, 108, 120, 119,
                                                 118, 118, 117, 116, 115, 114}));
    // Finetune -8 is a whole semitone (8/96 = 1/12 octave), so row 8 is row 0 moved along by one
    // note: its note 1 is 856, row 0's note 0. Its own note 0 has no counterpart in row 0 and is
    // checked apart.
    EXPECT_EQ(PERIOD_TABLE[8][0], 907);
    for (int n = 1; n < 36; ++n) EXPECT_EQ(PERIOD_TABLE[8][n], PERIOD_TABLE[0][n - 1]) << n;
    // Every entry within rounding of its equal-tempered value.
    for (int r = 0; r < 16; ++r) {
        // The row number is a four-bit signed finetune: row 7 is +7, row 8 is -8, row 15 is -1.
        const int finetune = r < 8 ? r : r - 16;
        for (int n = 0; n < 36; ++n) {
            const double ideal = 856 * std::pow(2.0, -n / 12.0 - finetune / 96.0);
            // Half a unit would be too strict: row 0 holds 538 for note 8, while 856 * 2^(-8/12)
            // is about 539.25.
            EXPECT_NEAR(PERIOD_TABLE[r][n], ideal, 1.6) << "row " << r << " note " << n;
        }
    }
}

// A period between two row 0 entries takes the note of the larger one: 115 lies between 113 (note
// 35) and 120 (note 34) and gives 34. Periods under 113, zero included, give note 35.
TEST(PlayerTables, PeriodToNoteFindsTheNoteNotBelowThePeriod) {
    struct Case {
        uint16_t first, last, note;
    };
    for (const Case c : {Case{0, 113, 35}, Case{114, 120, 34}, Case{121, 127, 33},
                         Case{763, 808, 1}, Case{809, 856, 0}}) {
        for (uint16_t p = c.first; p <= c.last; ++p) EXPECT_EQ(PERIOD_TO_NOTE[p], c.note) << p;
    }
    // Exact periods map back to their own index, which also reaches the notes that the ranges
    // above leave out.
    for (int n = 0; n < 36; ++n) EXPECT_EQ(PERIOD_TO_NOTE[PERIOD_TABLE[0][n]], n);
}

// The 32 steps hold magnitudes only: they climb from 0 to 255 at index 16 and come down in mirror
// image, so index 17 equals index 15.
TEST(PlayerTables, VibratoSineIsAHalfWave) {
    const std::vector<uint8_t> expected{0,   25,  50,  74,  98,  120, 142, 162, 180, 197, 212,
                                        225, 236, 244, 250, 254, 255, 254, 250, 244, 236, 225,
                                        212, 197, 180, 162, 142, 120, 98,  74,  50,  25};
    EXPECT_EQ(std::vector<uint8_t>(data::VIBRATO_SINE.begin(), data::VIBRATO_SINE.end()), expected);
}

TEST(PlayerTables, VolumeTableHasItsListedWords) {
    const std::array<uint16_t, 64> listed = {
        0x4E20, 0x98D0, 0xA1A0, 0xA6A0, 0xABA0, 0xB010, 0xB280, 0xB4A0,  //
        0xB700, 0xB930, 0xBB50, 0xBD90, 0xBFB0, 0xC0D0, 0xC1E0, 0xC300,  //
        0xC3F0, 0xC500, 0xC610, 0xC6F0, 0xC7E0, 0xC8E0, 0xC9E0, 0xCAF0,  //
        0xCBC0, 0xCCE0, 0xCDC0, 0xCEB0, 0xCFA0, 0xD040, 0xD0C0, 0xD150,  //
        0xD1A0, 0xD230, 0xD2C0, 0xD320, 0xD380, 0xD410, 0xD480, 0xD4E0,  //
        0xD550, 0xD5C0, 0xD630, 0xD6A0, 0xD720, 0xD790, 0xD810, 0xD890,  //
        0xD900, 0xD990, 0xD9D0, 0xDA50, 0xDAD0, 0xDB20, 0xDBB0, 0xDBF0,  //
        0xDC80, 0xDCD0, 0xDD60, 0xDDB0, 0xDE40, 0xDE90, 0xDF30, 0xDF80,
    };
    // A fatal check, because the loop below indexes the table by the size of the list.
    ASSERT_EQ(data::GUS_VOLUME_TABLE.size(), listed.size());
    for (size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(data::GUS_VOLUME_TABLE[i], listed[i]) << i;
    }
}

TEST(PlayerTables, ChannelPanRowsPerChannelCount) {
    using Row = std::array<uint8_t, 16>;
    // The entries not listed are zero-initialised, so the comparison also requires zeros for the
    // channels past the row's own 4, 6 or 8.
    EXPECT_EQ(data::CHANNEL_PAN[0], (Row{4, 12, 12, 4}));
    EXPECT_EQ(data::CHANNEL_PAN[1], (Row{6, 6, 9, 9, 9, 6}));
    EXPECT_EQ(data::CHANNEL_PAN[2], (Row{6, 6, 9, 9, 9, 9, 6, 6}));
}

}  // namespace
