// The row and effect engine, tick by tick, on modules built for each case.
#include "player/row_engine.h"

#include <gtest/gtest.h>

#include "player_fixture.h"

namespace {

using player_testing::load;
using testing_host::Cell;
using testing_host::ModuleBuilder;
using testing_host::words;

// Plays short modules through the row engine without the voice programming and checks the state it
// leaves after each tick. For the effect table, module_of() turns a case into a module, load()
// resets the globals and reads it, play() runs the ticks and notes one watched value after each,
// and the list is compared as a whole. Song order tests use decoded_rows() instead, which works
// out from the pattern pointer which row each tick has read. Both depend on load() having run,
// since the engine keeps its position, speed and channels in globals. The constants are note
// periods: the smaller the period, the higher the note.
constexpr uint16_t C2 = 428, E2 = 339, C1 = 856, C3 = 214, A3 = 127;

// What a case looks at after every tick.
enum class Watch { pitch, period, volume, sync, trigger, offset, row };

// One line of the effect table. The length of expected also sets how many ticks are run, so a case
// ends where its list ends. At speed 3, values 0 to 2 belong to row 0, values 3 to 5 to row 1, and
// so on.
struct EngineCase {
    const char* name;
    std::vector<std::vector<Cell>> rows;  // rows of pattern 0, channel 0 first
    Watch watch;
    // Writing pitches as periods keeps the lists readable; as_frequencies() converts them before
    // the comparison.
    std::vector<int> expected;  // one value per tick; pitch as the period heard (0: still)
    // Placed last so that a case can omit it. It has to stay from 1 to 31, because an F parameter
    // from 0x20 on sets the tempo and 0 changes nothing.
    uint8_t speed = 6;
};

// Sample 1: 1000 bytes at volume 40; 2: finetune -1; 3: volume 64; 4: empty;
// 5: 512 bytes.
ModuleBuilder module_of(const EngineCase& c) {
    ModuleBuilder module;
    // The samples differ just in what the cases need: a finetune, a volume above the highest
    // played, no data, and a length that a 9xx offset can hit exactly.
    module.song({0}, 1)
        .sample(1, words(500, 40))
        .sample(2, words(500, 40, 15))
        .sample(3, words(500, 64))
        .sample(4, words(0, 40))
        .sample(5, words(256, 40));
    for (uint16_t row = 0; row < c.rows.size(); ++row) {
        for (uint16_t k = 0; k < c.rows[row].size(); ++k) module.cell(0, row, k, c.rows[row][k]);
    }
    // The speed goes into channel 3 of row 0, after the case's own cells, so a case must leave
    // that cell free. It takes effect on the row that holds it, so row 0 already lasts c.speed
    // ticks.
    module.cell(0, 0, 3, Cell{0, 0, 0xF, c.speed});
    return module;
}

// Apart from the two song-wide values, sync and row, it looks at channel 0 alone. Cells that a
// case puts into other channels show up only through those two.
int watched(Watch watch) {
    const player::ChannelState& channel = player::channels[0];
    switch (watch) {
        case Watch::pitch:
            return channel.frequency;
        case Watch::period:
            return channel.period;
        case Watch::volume:
            return channel.volume;
        case Watch::sync:
            return player::music_sync;
        case Watch::trigger:
            return channel.trigger;
        case Watch::offset:
            return channel.sample_offset;
        case Watch::row:
            return player::current_row;
    }
    // Reached only by a value outside the enum; no expected list contains -1.
    return -1;
}

// Runs the module tick by tick; after each tick clears the trigger and the
// offset as the voice programming does.
std::vector<int> play(Watch watch, size_t ticks) {
    std::vector<int> seen;
    for (size_t t = 0; t < ticks; ++t) {
        // The order matters: run the tick, read the value, then clear. Cleared before the reading,
        // a start would go unseen; left uncleared, one start would show as 2 on the following
        // ticks as well, and E92 could not be told from a single start.
        player::run_module_tick();
        seen.push_back(watched(watch));
        for (player::ChannelState& channel : player::channels) {
            channel.trigger = 0;
            channel.sample_offset = 0;
        }
    }
    return seen;
}

std::vector<int> as_frequencies(const std::vector<int>& periods) {
    std::vector<int> frequencies;
    // The period is used directly as an index, so expected pitches must lie inside the table. An
    // expected 0 reads entry 0, which has to be the frequency of a still voice.
    for (const int period : periods) frequencies.push_back(player::frequency_table[period]);
    return frequencies;
}

// The sample comes last here but first in Cell. Cases with a 3xx note pass sample 0, so that the
// row names a goal without naming a sample.
Cell note(uint16_t period, uint8_t effect = 0, uint8_t parameter = 0, uint16_t sample = 1) {
    return Cell{sample, period, effect, parameter};
}
// A cell with neither sample nor period, for rows that act on a note already playing.
Cell effect(uint8_t effect, uint8_t parameter) { return Cell{0, 0, effect, parameter}; }

class RowEngine : public player_testing::PlayerTest {};

TEST_F(RowEngine, EffectsTickByTick) {
    // The first tick of a row reads it and later ticks slide: 110 on 428 gives 428, 412, 396, 380.
    // Arpeggio cycles through the base and its two digits in semitones. Vibrato 4A8 moves its
    // position by 4 x 10 a tick and subtracts 13 at the first step, giving 415. Offsets count in
    // 256 bytes, so 902 is 512, brought back to the last byte, 511, in a sample of 512; for an
    // empty sample that last byte is 0 - 1, or 0xFFFF in 16 bits.
    const EngineCase cases[] = {
        // Arpeggio.
        {"047 on C-2", {{note(C2, 0, 0x47)}}, Watch::pitch, {C2, E2, 285, C2, E2, 285}},
        {"037 on C-2", {{note(C2, 0, 0x37)}}, Watch::pitch, {C2, 360, 285, C2, 360, 285}},
        {"047 on A-3 stops at B-3",
         {{note(A3, 0, 0x47)}},
         Watch::pitch,
         {A3, 113, 113, A3, 113, 113}},
        {"012 on A-3 reaches B-3", {{note(A3, 0, 0x12)}}, Watch::pitch, {A3, 120, 113, A3}, 4},
        {"arpeggio base on finetune -1",
         {{note(808, 0, 0x0C, 2)}},
         Watch::pitch,
         {814, 862, 431, 862, 862, 431}},
        // Notes: periods from 857 on (past the table's C-1) play C-1.
        {"periods 808 to 4095",
         {{note(808)}, {note(809)}, {note(856)}, {note(857)}, {note(4095)}},
         Watch::period,
         {808, C1, C1, C1, C1},
         1},
        // Slides.
        {"110 up", {{note(C2, 1, 0x10)}}, Watch::pitch, {C2, 412, 396, 380}, 4},
        {"1FF stops at B-3", {{note(C3, 1, 0xFF)}}, Watch::pitch, {C3, 113, 113}, 3},
        {"2FF stops at C-1", {{note(C2, 2, 0xFF)}}, Watch::pitch, {C2, 683, C1, C1}, 4},
        {"106 from A#-3 stops just above B-3, then at it",
         {{note(120, 1, 0x06)}},
         Watch::period,
         {120, 114, 113},
         3},
        {"22F from C#-1 stops just below C-1, then at it",
         {{note(808, 2, 0x2F)}},
         Watch::period,
         {808, 855, C1},
         3},
        {"E16 then E12 on A#-3: 114, then B-3",
         {{note(120, 0xE, 0x16)}, {effect(0xE, 0x12)}},
         Watch::period,
         {114, 113},
         1},
        {"E2x up to C#-1 + 47, then 49: 855, then C-1",
         {{note(808, 0xE, 0x2F)},
          {effect(0xE, 0x2F)},
          {effect(0xE, 0x2F)},
          {effect(0xE, 0x22)},
          {effect(0xE, 0x22)}},
         Watch::period,
         {823, 838, 853, 855, C1},
         1},
        {"110 from period 0 gives B-3", {{effect(1, 0x10)}}, Watch::period, {0, 113}, 2},
        {"E13 alone is heard at the next update",
         {{note(C2, 0xE, 0x13)}, {}, {effect(0xC, 40)}},
         Watch::pitch,
         {C2, C2, 425},
         1},
        {"E2F stops at C-1", {{note(C1, 0xE, 0x2F)}}, Watch::period, {C1}, 1},
        // Tone portamento.
        {"300 after 308 slides by 8 again",
         {{note(C2)}, {note(E2, 3, 8, 0)}, {effect(3, 0)}},
         Watch::pitch,
         {C2, C2, C2, C2, C2, 420, 412, 404, 404, 396, 388, 380},
         4},
        {"301 after 308 slides by 1",
         {{note(C2)}, {note(E2, 3, 8, 0)}, {effect(3, 1)}},
         Watch::pitch,
         {C2, C2, C2, C2, C2, 420, 412, 404, 404, 403, 402, 401},
         4},
        {"340 slides up to its goal",
         {{note(E2)}, {note(C2, 3, 0x40, 0)}},
         Watch::pitch,
         {E2, E2, E2, E2, 403, C2},
         3},
        {"a 3xx note keeps the vibrato's position",
         {{note(C2, 4, 0xA8)}, {note(E2, 3, 8, 0)}, {effect(4, 0)}},
         Watch::pitch,
         {C2, 415, 414, 414, 420, 412, 412, 409, 423},
         3},
        {"3FF stops at its goal",
         {{note(C2)}, {note(E2, 3, 0xFF, 0)}},
         Watch::pitch,
         {C2, C2, C2, C2, E2, E2},
         3},
        {"5xy slides with the remembered speed",
         {{note(C2)}, {note(E2, 3, 8, 0)}, {effect(5, 0x34)}},
         Watch::pitch,
         {C2, C2, C2, C2, 420, 412, 412, 404, 396},
         3},
        {"534 subtracts 1 per tick",
         {{note(C2)}, {note(E2, 3, 8, 0)}, {effect(5, 0x34)}},
         Watch::volume,
         {40, 40, 40, 40, 40, 40, 40, 39, 38},
         3},
        // Vibrato.
        {"4A8", {{note(C2, 4, 0xA8)}}, Watch::pitch, {C2, 415, 414, 425, 439, 443}},
        {"400 repeats, 430 keeps the depth",
         {{note(C2, 4, 0xA8)}, {effect(4, 0)}, {effect(4, 0x30)}},
         Watch::pitch,
         {C2, 415, 414, 425, 439, 443, 443, 434, 420, 413, 420, 434, 434, 438, 441, 443, 443, 443}},
        {"4A1 after 4A8 takes depth 1",
         {{note(C2, 4, 0xA8)}, {effect(4, 0xA1)}},
         Watch::pitch,
         {C2, 415, 414, 414, C2, 429},
         3},
        {"4FF on B-3 is held at B-3 below and goes above",
         {{note(113, 4, 0xFF)}},
         Watch::pitch,
         {113, 113, 113, 141},
         4},
        {"4FF on C-1 goes below and is held at C-1 above",
         {{note(C1, 4, 0xFF)}},
         Watch::pitch,
         {C1, 827, 851, C1},
         4},
        {"vibrato below period 0 wraps to C-1",
         {{note(C2, 0xE, 0xC1)}, {effect(4, 0x8F)}},
         Watch::pitch,
         {C2, 0, 0, C1},
         2},
        {"000 after vibrato keeps its pitch, 700 writes the period's again",
         {{note(C2, 4, 0xA8)}, {}, {effect(7, 0)}},
         Watch::pitch,
         {C2, 415, 414, 414, 414, 414, C2, C2, C2},
         3},
        {"ECx and EDx rows after vibrato keep its pitch",
         {{note(C2, 4, 0xA8)}, {effect(0xE, 0xC5)}, {effect(0xE, 0xD5)}},
         Watch::pitch,
         {C2, 415, 414, 414, 414, 414, 414, 414, 414},
         3},
        {"a note start puts the vibrato back to its start",
         {{note(C2, 4, 0xA8)}, {note(C2, 4, 0)}},
         Watch::pitch,
         {C2, 415, 414, C2, 415, 414},
         3},
        {"6xy vibrates as the last 4xy",
         {{note(C2, 4, 0xA8)}, {effect(6, 0x01)}},
         Watch::pitch,
         {C2, 415, 414, 425, 439, 443, 443, 434, 420, 413, 420, 434}},
        {"6xy slides the volume",
         {{note(C2, 4, 0xA8)}, {effect(6, 0x01)}},
         Watch::volume,
         {40, 40, 40, 40, 40, 40, 40, 39, 38, 37, 36, 35}},
        // Volume.
        {"A34 adds 3", {{note(C2, 0xA, 0x34)}}, Watch::volume, {40, 43, 46, 49, 52, 55}},
        {"A0F takes 15 down to 0", {{note(C2, 0xA, 0x0F)}}, Watch::volume, {40, 25, 10, 0, 0, 0}},
        {"AF0 stops at 63", {{note(C2, 0xA, 0xF0)}}, Watch::volume, {40, 55, 63, 63}, 4},
        {"EA5 then EBF", {{note(C2, 0xE, 0xA5)}, {effect(0xE, 0xBF)}}, Watch::volume, {45, 30}, 1},
        {"C40 gives 63", {{note(C2, 0xC, 0x40)}}, Watch::volume, {63}, 1},
        {"C3E gives 62", {{note(C2, 0xC, 0x3E)}}, Watch::volume, {62}, 1},
        {"C3F gives 63", {{note(C2, 0xC, 0x3F)}}, Watch::volume, {63}, 1},
        {"C41 gives 63", {{note(C2, 0xC, 0x41)}}, Watch::volume, {63}, 1},
        {"C7F gives 63", {{note(C2, 0xC, 0x7F)}}, Watch::volume, {63}, 1},
        {"sample volume 64 plays at 63", {{note(C2, 0, 0, 3)}}, Watch::volume, {63}, 1},
        // Sample offset.
        {"902", {{note(C2, 9, 0x02)}}, Watch::offset, {512}, 1},
        {"902 at the end of a 512-byte sample", {{note(C2, 9, 0x02, 5)}}, Watch::offset, {511}, 1},
        {"9FF beyond a 1000-byte sample", {{note(C2, 9, 0xFF)}}, Watch::offset, {999}, 1},
        {"9xx on an empty sample", {{note(C2, 9, 0x01, 4)}}, Watch::offset, {0xFFFF}, 1},
        // Retrigger, cut, delay.
        {"E92 restarts on ticks 2 and 4",
         {{note(C2, 0xE, 0x92)}},
         Watch::trigger,
         {2, 0, 2, 0, 2, 0}},
        {"EC2 cuts on tick 2", {{note(C2, 0xE, 0xC2)}}, Watch::pitch, {C2, C2, 0, 0, 0, 0}},
        {"EC2 leaves the volume", {{note(C2, 0xE, 0xC2)}}, Watch::volume, {40, 40, 40, 40, 40, 40}},
        {"EC0 never cuts", {{note(C2, 0xE, 0xC0)}}, Watch::pitch, {C2, C2, C2, C2, C2, C2}},
        {"ED3 starts the note on tick 3",
         {{note(C2, 0xE, 0xD3)}},
         Watch::trigger,
         {0, 0, 0, 2, 0, 0}},
        {"ED3 sounds from tick 3", {{note(C2, 0xE, 0xD3)}}, Watch::pitch, {0, 0, 0, C2, C2, C2}},
        {"ED0 never starts", {{note(C2, 0xE, 0xD0)}}, Watch::trigger, {0, 0, 0, 0, 0, 0}},
        {"ED7 at speed 6 never starts", {{note(C2, 0xE, 0xD7)}}, Watch::pitch, {0, 0, 0, 0, 0, 0}},
        {"ED2 without a note restarts the last",
         {{note(C2)}, {effect(0xE, 0xD2)}},
         Watch::trigger,
         {2, 0, 0, 0, 0, 2},
         3},
        // Speed.
        {"F06 makes a speed-3 row last 6 ticks",
         {{}, {effect(0xF, 6)}},
         Watch::row,
         {1, 1, 1, 2, 2, 2, 2, 2, 2, 3},
         3},
        {"F00 changes nothing", {{effect(0xF, 0)}}, Watch::row, {1, 1, 1, 1, 1, 1, 2}},
        {"at speed 1 no later tick plays",
         {{note(C2, 0, 0x47)}, {effect(0, 0x47)}},
         Watch::pitch,
         {C2, C2},
         1},
        // The cue.
        {"805 at speed 6 from one tick after the row",
         {{effect(8, 5)}},
         Watch::sync,
         {0, 5, 5, 5, 5, 5}},
        {"the cue at speed 1 is never written",
         {{effect(8, 5)}, {effect(8, 5)}},
         Watch::sync,
         {0, 0},
         1},
        {"800 writes 0", {{effect(8, 5)}, {effect(8, 0)}}, Watch::sync, {0, 5, 5, 0}, 2},
        {"the highest channel's cue stays",
         {{effect(8, 3), effect(8, 7)}},
         Watch::sync,
         {0, 7, 7},
         3},
    };
    for (const EngineCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Loading afresh puts back remembered slide and vibrato values, so cases do not depend on
        // their order. A failed load ends the test, whereas a wrong list lets the remaining cases
        // run.
        ASSERT_TRUE(load(directory, module_of(c)));
        const std::vector<int> seen = play(c.watch, c.expected.size());
        // Only pitch lists go through the table; periods, volumes and the other values are
        // compared as written.
        EXPECT_EQ(seen, c.watch == Watch::pitch ? as_frequencies(c.expected) : c.expected);
    }
}

TEST_F(RowEngine, SpeedUpTo1FThenTempoSetsTheTickStep) {
    struct Case {
        uint8_t parameter;
        // The step is the ticks per second times 2^32 / 1000, rounded down. F7D gives 2 x 125 div
        // 5 = 50, and 50 x 4294967296 / 1000 = 214748364.8, kept as 0x0CCCCCCC.
        uint32_t tick_step;  // 0: left as it was
        uint16_t speed;
    };
    // 00 nothing; 01..1F ticks per row; from 20, (2 * xx) div 5 ticks per
    // second: 12, 13, 50, 51, 102.
    for (const Case c : {Case{0x00, 0, 6}, Case{0x01, 0, 1}, Case{0x1F, 0, 31},
                         Case{0x20, 0x03126E97, 6}, Case{0x21, 0x0353F7CE, 6},
                         Case{0x7D, 0x0CCCCCCC, 6}, Case{0x80, 0x0D0E5604, 6},
                         Case{0xFF, 0x1A1CAC08, 6}}) {
        ModuleBuilder module;
        module.song({0}, 1).cell(0, 0, 0, effect(0xF, c.parameter));
        ASSERT_TRUE(load(directory, module));
        player::run_module_tick();
        // load() sets the step to 0, so 0 here means that the row did not write it.
        EXPECT_EQ(player::tick_step, c.tick_step) << std::hex << int{c.parameter};
        // The 6 expected for 00 and for tempo parameters is the speed in force after load(), which
        // these must leave alone.
        EXPECT_EQ(player::speed, c.speed) << std::hex << int{c.parameter};
        // The countdown equals the new speed after the very tick that read it, so a speed change
        // already counts for its own row.
        EXPECT_EQ(player::tick_countdown, c.speed) << std::hex << int{c.parameter};
    }
}

// The vibrato lowers the pitch while its position is below 128 and raises it
// from there: 41F at speed 31 runs through positions 4, 8, ... 120 on the
// first row and 124, 128, 132, 136 on the next.
TEST_F(RowEngine, VibratoTurnsAtHalfItsCycle) {
    // Used only to build the module; the expected list stays empty because the test compares just
    // the end of the run.
    const EngineCase c{"", {{note(C2, 4, 0x1F)}, {effect(4, 0)}}, Watch::pitch, {}, 0x1F};
    ASSERT_TRUE(load(directory, module_of(c)));
    // The first row takes ticks 0 to 30, and tick 30 reaches position 120. Tick 31 reads the
    // second row and leaves the position, then ticks 32 to 35 give 124 to 136, 36 ticks in all.
    const std::vector<int> seen = play(Watch::pitch, 36);
    // depth 15: d = sine x 15 / 128; sines 50, 25, 0, 25, 50 at 120..136.
    const std::vector<int> turn(seen.begin() + 30, seen.end());
    // Sine 50 gives 50 x 15 / 128 = 5, so 428 - 5 = 423, heard twice because a row's first tick
    // does not move the vibrato. Sine 25 gives 2, hence 426, then 428 at the turn, and above it
    // 428 + 2 and 428 + 5.
    EXPECT_EQ(turn, as_frequencies({423, 423, 426, C2, 430, 433}));
}

TEST_F(RowEngine, FirstTickDecodesRowZeroOfTheFirstOrder) {
    ModuleBuilder module;
    module.song({2, 0}, 2).sample(1, words(10)).cell(2, 0, 1, note(C2));
    ASSERT_TRUE(load(directory, module));
    player::run_module_tick();
    // Position and row both name what comes next, so after one tick they stand at 1 although order
    // 0 and row 0 were just read. The order table starts with pattern 2, so reading pattern 0 by
    // mistake would leave channel 1 without its note.
    EXPECT_EQ(player::next_order_position, 1);
    EXPECT_EQ(player::current_row, 1);
    EXPECT_EQ(player::tick_countdown, 6);
    EXPECT_EQ(player::channels[1].period, C2);
    EXPECT_EQ(player::channels[1].sample_number, 1);
    EXPECT_EQ(player::channels[1].previous_sample, 0);
    EXPECT_EQ(player::channels[0].sample_number, 0);
}

TEST_F(RowEngine, NamingTheSameSampleAgainKeepsBothNumbersEqual) {
    ModuleBuilder module;
    module.song({0}, 1).sample(1, words(10)).sample(2, words(10));
    module.cell(0, 0, 0, note(C2))
        .cell(0, 1, 0, note(C2, 0, 0, 2))
        .cell(0, 2, 0, note(C2, 0, 0, 2));
    ASSERT_TRUE(load(directory, module));
    // Has to follow load(), which resets the speed. At 1, each tick reads a new row.
    player::speed = 1;
    player::run_module_tick();
    player::run_module_tick();
    EXPECT_EQ(player::channels[0].previous_sample, 1);
    EXPECT_EQ(player::channels[0].sample_number, 2);
    player::run_module_tick();
    // A row that names a sample moves the old number to previous_sample even when both are the
    // same. After row 1 the pair is 1 and 2; row 2 names 2 again and makes it 2 and 2.
    EXPECT_EQ(player::channels[0].previous_sample, 2);
    EXPECT_EQ(player::channels[0].sample_number, 2);
}

// The order positions and rows that successive row ticks decode, at speed 1.
struct Position {
    // The pattern is the number found in the order table, not the position in that table.
    // Comparison and output let the test library compare whole lists and print them on a mismatch.
    int pattern, row;
    friend bool operator==(Position, Position) = default;
};
std::ostream& operator<<(std::ostream& out, Position p) {
    return out << "(" << p.pattern << "," << p.row << ")";
}

std::vector<Position> decoded_rows(size_t count) {
    // Call it after load(), with a module whose rows do not change the speed; otherwise ticks and
    // rows no longer match one to one.
    player::speed = 1;
    std::vector<Position> rows;
    for (size_t i = 0; i < count; ++i) {
        player::run_module_tick();
        // After the tick the pointer stands behind the row just read, which is 4 channels x 4
        // bytes = 16 long, so this holds for 4-channel modules only. A pointer of 2144 gives 2128,
        // which is pattern 2 and, from 80 / 16, row 5.
        const uint32_t at = player::pattern_pointer - 16;
        rows.push_back({static_cast<int>(at / 1024), static_cast<int>(at % 1024 / 16)});
    }
    return rows;
}

TEST_F(RowEngine, SongContinuesAtTheRestartPosition) {
    struct Case {
        uint8_t restart;
        std::vector<int> patterns;
    };
    // Restart positions from 120 on are not used: the song goes on at 0.
    const Case cases[] = {{127, {0, 1, 2, 0, 1, 2}}, {1, {0, 1, 2, 1, 2, 1}},
                          {0, {0, 1, 2, 0, 1, 2}},   {5, {0, 1, 2, 3, 3, 3}},
                          {119, {0, 1, 2, 3, 3, 3}}, {120, {0, 1, 2, 0, 1, 2}},
                          {121, {0, 1, 2, 0, 1, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.restart});
        std::vector<uint8_t> orders(128, 3);
        // The orders become 0 1 2 0 1 3 3 and so on. A song running on past its length of 3 would
        // show 3 in the sixth place, where a restart at 0 shows 2. Restart 5 lies beyond the
        // length and is still played: position 5 holds pattern 3, and the song returns there after
        // each pass.
        for (uint8_t position = 0; position < 5; ++position) orders[position] = position % 3;
        ModuleBuilder module;
        module.song(orders, 3, c.restart);
        // D00 in the first row ends each pattern at once, so six ticks show six order positions.
        for (uint16_t pattern = 0; pattern < 4; ++pattern)
            module.cell(pattern, 0, 0, effect(0xD, 0));
        ASSERT_TRUE(load(directory, module));
        std::vector<int> patterns;
        for (const Position p : decoded_rows(6)) patterns.push_back(p.pattern);
        EXPECT_EQ(patterns, c.patterns);
    }
}

TEST_F(RowEngine, BreaksAndJumpsChooseTheNextPatternAndRow) {
    struct Case {
        const char* name;
        std::vector<Cell> row;
        Position next;
    };
    // The parameter's digits are decimal, high x 10 + low: D32 is row 32, and D4F is 40 + 15 = 55.
    // D64 and D99 are held at 63, yet D5E, which also sums to 64, gives row 0, so the limit
    // applies to the parameter and not to the sum. B05 picks order position 5, which holds pattern
    // 3, while D10 beside it supplies the row.
    const Case cases[] = {
        {"D32", {effect(0xD, 0x32)}, {1, 32}},
        {"D5A", {effect(0xD, 0x5A)}, {1, 60}},
        {"D64", {effect(0xD, 0x64)}, {1, 63}},
        {"D99", {effect(0xD, 0x99)}, {1, 63}},
        {"D4F", {effect(0xD, 0x4F)}, {1, 55}},
        {"D5E, past the last row", {effect(0xD, 0x5E)}, {1, 0}},
        {"D5F, past the last row", {effect(0xD, 0x5F)}, {1, 0}},
        {"B05 with D10", {effect(0xB, 0x05), effect(0xD, 0x10)}, {3, 10}},
        {"two breaks: the highest channel's row", {effect(0xD, 0x10), effect(0xD, 0x20)}, {1, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleBuilder module;
        module.song({0, 1, 2, 0, 0, 3}, 6);
        // Effects go to channels in list order. Channels are read from the lowest up, so with two
        // breaks the later one overwrites the row.
        for (uint16_t k = 0; k < c.row.size(); ++k) module.cell(0, 0, k, c.row[k]);
        ASSERT_TRUE(load(directory, module));
        const std::vector<Position> rows = decoded_rows(2);
        EXPECT_EQ(rows[0], (Position{0, 0}));
        EXPECT_EQ(rows[1], c.next);
    }
}

// Without breaks a pattern plays rows 0 to 63, then the next order position's
// pattern from row 0.
TEST_F(RowEngine, PatternEndsAfterItsLastRow) {
    ModuleBuilder module;
    // Pattern 2 follows pattern 0, so simply reading on through the pattern data, into pattern 1,
    // would be noticed.
    module.song({0, 2}, 2);
    ASSERT_TRUE(load(directory, module));
    // 66 rows are the 64 of the first pattern and two of the next; the last four show both sides
    // of the change.
    const std::vector<Position> rows = decoded_rows(66);
    const std::vector<Position> seam(rows.begin() + 62, rows.end());
    EXPECT_EQ(seam, (std::vector<Position>{{0, 62}, {0, 63}, {2, 0}, {2, 1}}));
}

// A 4-channel module with 64 patterns fills the pattern data: the last
// channel of the last row of pattern 63 is its last cell, and it plays.
TEST_F(RowEngine, LastCellOfFullPatternDataPlays) {
    ModuleBuilder module;
    module.song({63}, 1).sample(1, words(10)).cell(63, 63, 3, note(C2));
    ASSERT_TRUE(load(directory, module));
    // Reading the last row leaves the pointer at 65536, one more than 16 bits hold. A pointer that
    // wrapped to 0 would make decoded_rows() report a wrong position.
    const std::vector<Position> rows = decoded_rows(64);
    EXPECT_EQ(rows.back(), (Position{63, 63}));
    EXPECT_EQ(player::channels[3].period, C2);
    // The trigger is still set because decoded_rows(), unlike play(), does not clear it.
    EXPECT_EQ(player::channels[3].trigger, 2);
}

TEST_F(RowEngine, OrderPositionsPastTheTableGoOnAtTheRestartPosition) {
    ModuleBuilder module;
    std::vector<uint8_t> orders(128, 0);
    orders[3] = 3;
    orders[127] = 2;
    // The length of 200 exceeds the table's 128 entries, so the length alone would not end the
    // song here. Jump 127 reaches the last entry, pattern 2, whose break asks for position 128;
    // the song must then go on at restart position 3, which holds pattern 3.
    module.song(orders, 200, 3).cell(0, 0, 0, effect(0xB, 127)).cell(2, 0, 0, effect(0xD, 0));
    ASSERT_TRUE(load(directory, module));
    const std::vector<Position> rows = decoded_rows(3);
    EXPECT_EQ(rows[1], (Position{2, 0}));
    EXPECT_EQ(rows[2], (Position{3, 0}));
}

}  // namespace
