// The generated assets: the data file's layout and bounds, the module's
// layout as the loader reads it, its cues as the engine would publish them,
// and byte-for-byte repeatability.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "composition.h"
#include "data_file.h"
#include "module_file.h"

namespace {

using namespace asset_maker;

// Module words are stored high byte first: 01h ACh reads as 428. `at` throws past the end, so a
// module cut short fails the test.
int word_be(const std::vector<uint8_t>& b, size_t at) { return b.at(at) << 8 | b.at(at + 1); }

// The effect's parameter and the seconds since playback began.
struct CueWrite {
    int cue;
    double time_s;
};

// Plays the module's rows as the engine does (speed changes, pattern breaks,
// position jumps, the song's end) for one pass through the song and lists
// each cue effect with the time of its first write, one tick after its row.
std::vector<CueWrite> cue_writes(const std::vector<uint8_t>& mod) {
    int song_length = mod.at(SONG_LENGTH_OFFSET);
    int speed = 6;
    long tick = 0;
    int row = 0;
    std::vector<CueWrite> cues;
    // A position jump may lead backwards, so `visited` caps the walk at 256 patterns; without it a
    // looping song would never end.
    for (int position = 0, visited = 0; position < song_length && visited < 256; ++visited) {
        int pattern = mod.at(ORDER_TABLE_OFFSET + position);
        int next_position = position + 1;
        int next_row = 0;
        bool leave = false;
        for (; row < ROWS_PER_PATTERN && !leave; ++row) {
            int cue = -1;
            for (int channel = 0; channel < CHANNELS; ++channel) {
                size_t at =
                    PATTERN_OFFSET + PATTERN_BYTES * pattern + (row * CHANNELS + channel) * 4;
                int effect = mod.at(at + 2) & 0x0F;
                int param = mod.at(at + 3);
                // A new speed already sets the length of its own row, because `tick` advances
                // after all channels are read. Zero is ignored.
                if (effect == FX_SPEED && param > 0 && param < 0x20) speed = param;
                if (effect == FX_SPEED && param >= 0x20)
                    ADD_FAILURE() << "tempo change at " << position;
                // With several cues in one row, the last channel wins.
                if (effect == FX_CUE) cue = param;
                // The target row is written as two decimal digits, one a nibble: 32h means row 32,
                // not 50.
                if (effect == FX_PATTERN_BREAK)
                    leave = true, next_row = 10 * (param >> 4) + (param & 0x0F);
                if (effect == 0xB) leave = true, next_position = param;
            }
            // At speed 1 the row is over before the tick on which its cue would be written, so
            // none is listed.
            if (cue >= 0 && speed > 1) {
                // `tick` counts the ticks before this row; the extra one is the delay until the
                // write.
                cues.push_back(
                    {cue, (FIRST_TICK_INTERRUPT + TICK_INTERRUPTS * (tick + 1)) * INTERRUPT_S});
            }
            tick += speed;
        }
        row = next_row;
        position = next_position;
    }
    return cues;
}

TEST(AssetMaker, DataFileHasTheLayoutAndEveryDotIsInBounds) {
    std::vector<uint8_t> dat = make_data_file();
    ASSERT_EQ(dat.size(), 194336u);
    for (int i = 0; i < 3 * DOT_COUNT * 3; ++i) {
        // Words here are low byte first, unlike the module's. The cast restores the sign: FFh FFh
        // becomes -1, not 65535.
        auto v = static_cast<int16_t>(dat[2 * i] | dat[2 * i + 1] << 8);
        ASSERT_LE(v, DOT_LIMIT) << "word " << i;
        ASSERT_GE(v, -DOT_LIMIT) << "word " << i;
    }
    // Each offset starts a palette followed by its pixels. They lie 64768 bytes apart, and as much
    // again from 129568 gives 194336, the size asserted above.
    for (size_t chunk : {size_t{64800}, size_t{129568}}) {
        for (int i = 0; i < PALETTE_BYTES; ++i) ASSERT_LE(dat[chunk + i], 63) << chunk + i;
        std::set<uint8_t> used(dat.begin() + chunk + PALETTE_BYTES,
                               dat.begin() + chunk + PALETTE_BYTES + PICTURE_BYTES);
        EXPECT_GT(used.size(), 200u) << "picture at " << chunk << " uses few colours";
    }
}

TEST(AssetMaker, ModuleHasTheLoadersLayout) {
    std::vector<uint8_t> mod = serialise_module(compose_module());
    EXPECT_EQ(std::string(mod.begin() + SIGNATURE_OFFSET, mod.begin() + SIGNATURE_OFFSET + 4),
              "M.K.");
    EXPECT_EQ(mod[SONG_LENGTH_OFFSET], SONG_ORDERS);
    // The pattern count is not stored: it is one more than the highest number in the whole order
    // table, entries past the song length included.
    int patterns = 1 + *std::max_element(mod.begin() + ORDER_TABLE_OFFSET,
                                         mod.begin() + ORDER_TABLE_OFFSET + ORDER_TABLE_SIZE);
    ASSERT_LE(patterns, MAX_PATTERNS);
    size_t sample_bytes = 0;
    size_t card_bytes = 0;
    int named_samples = 0;
    for (int i = 0; i < SAMPLE_RECORDS; ++i) {
        size_t record = SAMPLE_RECORD_OFFSET + SAMPLE_RECORD_BYTES * i;
        // Lengths and loop points are stored in two-byte words, hence the doubling.
        size_t length = 2u * word_be(mod, record + 22);
        size_t loop_end = 2u * (word_be(mod, record + 26) + word_be(mod, record + 28));
        EXPECT_LE(length, MAX_SAMPLE_BYTES) << "sample " << i + 1;
        EXPECT_LE(mod[record + 25], 64) << "sample " << i + 1;
        // Samples of four bytes or fewer count as empty and take no card memory; the others take
        // one byte more than their length.
        if (length > 4) {
            EXPECT_LE(loop_end, length) << "sample " << i + 1;
            ++named_samples;
            card_bytes += length + 1;
        }
        sample_bytes += length;
    }
    EXPECT_LE(card_bytes, CARD_MEMORY_BYTES);
    EXPECT_EQ(mod.size(), PATTERN_OFFSET + PATTERN_BYTES * patterns + sample_bytes);

    std::set<int> periods(NOTE_PERIODS.begin(), NOTE_PERIODS.end());
    for (int cell = 0; cell < patterns * ROWS_PER_PATTERN * CHANNELS; ++cell) {
        size_t at = PATTERN_OFFSET + 4 * cell;
        // The sample number is split over two bytes around the 12-bit period: 11h ACh 2Ch gives
        // sample 12h, 18, and period 1ACh, 428.
        int sample = (mod[at] & 0xF0) | mod[at + 2] >> 4;
        int period = (mod[at] & 0x0F) << 8 | mod[at + 1];
        // Sample 0 means the cell names none. The bound is a count, so the samples in use must
        // fill the records from 1 without gaps.
        ASSERT_LE(sample, named_samples) << "cell " << cell;
        ASSERT_TRUE(period == 0 || periods.count(period)) << "cell " << cell;
    }
}

TEST(AssetMaker, CuesComeOnceEachInOrderWithTheirGaps) {
    std::vector<CueWrite> cues = cue_writes(serialise_module(compose_module()));
    ASSERT_EQ(cues.size(), size_t{CUE_COUNT});
    double previous_s = 0.0;
    for (int i = 0; i < CUE_COUNT; ++i) {
        EXPECT_EQ(cues[i].cue, i + 1);
        EXPECT_EQ(CUE_SCHEDULE[i].cue, i + 1);
        EXPECT_NEAR(cues[i].time_s, CUE_SCHEDULE[i].intended_s, 0.01) << "cue " << i + 1;
        // The first cue's gap is measured from time 0, the start of playback.
        EXPECT_GE(cues[i].time_s - previous_s, CUE_SCHEDULE[i].min_gap_s()) << "cue " << i + 1;
        previous_s = cues[i].time_s;
    }
    EXPECT_GE(previous_s, 240.0);  // about four minutes or more
    EXPECT_LE(previous_s, 300.0);
}

TEST(AssetMaker, OutputIsTheSameEveryTime) {
    // Each call builds its output afresh, so state left over from the first would show as a
    // difference.
    EXPECT_EQ(serialise_module(compose_module()), serialise_module(compose_module()));
    EXPECT_EQ(make_data_file(), make_data_file());
}

}  // namespace
