// The card driver: the card's reset, the frequency and volume look-ups, and
// the order of the register writes of both voice phases, as the card's ports
// see them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "player/row_engine.h"
#include "player_fixture.h"
#include "support/card_recorder.h"

namespace {

using player_testing::load;
using testing_host::card_log;
using testing_host::Cell;
using testing_host::ModuleBuilder;
using testing_host::words;
using Ops = std::vector<std::string>;

// Their frequency register values are 276 (0114h) for 428 and 348 (015Ch) for 339, which the
// expected writes to register 01 repeat.
constexpr uint16_t C2 = 428, E2 = 339;

// Loads small modules and compares the register writes they cause, in order, with lists of text
// such as "0D=03", meaning register 0Dh and value 03h. The recorder takes the card's ports before
// a test body runs, and its log grows through the whole test, so checks remember a log position
// and look at what comes after it.
class CardDriver : public player_testing::PlayerTest {
  protected:
    void SetUp() override { testing_host::claim_card_recorder(player::gus_base_port); }

    // Sample 1: 1000 bytes at DRAM 0; 2: 800 bytes at 1001; 3: 1000 bytes at
    // volume 41; 4: empty; 31: 400 bytes at 2803.
    ModuleBuilder module_with(std::vector<std::vector<Cell>> rows, uint8_t speed = 1) {
        ModuleBuilder module;
        module.song({0}, 1)
            .sample(1, words(500, 40))
            .sample(2, words(400, 40))
            .sample(3, words(500, 41))
            .sample(4, words(0, 40))
            .sample(31, words(200, 40));
        for (uint16_t row = 0; row < rows.size(); ++row) {
            for (uint16_t k = 0; k < rows[row].size(); ++k) module.cell(0, row, k, rows[row][k]);
        }
        // Written last, so it replaces whatever a caller put in row 0 of channel 3. With the
        // default speed of 1 every module tick plays a new row.
        module.cell(0, 0, 3, Cell{0, 0, 0xF, speed});
        return module;
    }

    // One module tick with its two voice phases; the ramp-down's and the
    // update's writes to voice 0.
    std::pair<Ops, Ops> tick_with_phases() {
        player::run_module_tick();
        const size_t ramp_from = card_log().accesses.size();
        player::ramp_down_voices();
        const size_t update_from = card_log().accesses.size();
        player::update_voices();
        Ops ramp = card_log().ops_of_voice(0, ramp_from);
        // The list taken from ramp_from runs to the end of the log and so includes the update's
        // writes. Dropping as many entries as the update made leaves the ramp-down's own.
        ramp.resize(ramp.size() - card_log().ops_of_voice(0, update_from).size());
        return {ramp, card_log().ops_of_voice(0, update_from)};
    }
};

TEST_F(CardDriver, InitBuildsTheFrequencyTableAndResetsTheCard) {
    player::init_gus();
    struct Case {
        uint16_t period, value;
    };
    // Periods 107 and 0 lie below the first computed entry, 108, and give 0.
    for (const Case c : {Case{108, 1094}, Case{113, 1045}, Case{428, 276}, Case{856, 138},
                         Case{907, 130}, Case{107, 0}, Case{0, 0}}) {
        EXPECT_EQ(player::frequency_table[c.period], c.value) << c.period;
    }
    // Every computed entry: the sample rate 3579364 / p over 30.30, to nearest.
    for (uint32_t period = 108; period <= 908; ++period) {
        // The division comes before the multiplication, so the sample rate is cut to whole hertz
        // first: 3579364 / 108 is 33142, and 3314200 / 3030 gives 1093 with remainder 2410,
        // rounded up to 1094. 1515 is half of 3030.
        const uint32_t hundredths = 3579364 / period * 100;
        const uint32_t value = hundredths / 3030 + (hundredths % 3030 >= 1515 ? 1 : 0);
        ASSERT_EQ(player::frequency_table[period], value) << period;
    }
    std::vector<std::string> global;
    for (const auto& access : card_log().accesses) global.push_back(access.op);
    // Looks at the raw log without picking out a voice, since these first writes are for the whole
    // card. The low five bits of D3h are 19, one less than the 20 voices in use.
    const Ops start(global.begin(), global.begin() + 9);
    EXPECT_EQ(start, (Ops{"4C=00", "delay", "4C=01", "delay", "41=00", "45=00", "49=00", "0E=D3",
                          "irq status"}));
    const Ops voice_31 = card_log().ops_of_voice(31);
    // Voice 31 is stopped, wave and volume ramp alike, and gets nothing further because it is
    // above the 20 voices in use.
    EXPECT_EQ(voice_31, (Ops{"select", "00=03", "0D=03"}));
    const Ops voice_0 = card_log().ops_of_voice(0);
    const Ops voice_0_end(voice_0.end() - 4, voice_0.end());
    // The ramp rate and the quiet level 4E20h follow the card-wide write 4C=07.
    EXPECT_EQ(voice_0_end, (Ops{"4C=07", "select", "06=3F", "09=4E20"}));
    EXPECT_EQ(card_log().ops_of_voice(19).back(), "09=4E20");
    // Voices 19 and 20 mark the border: the last one in use ends with its volume write, the next
    // with the stop of its ramp.
    EXPECT_EQ(card_log().ops_of_voice(20).back(), "0D=03");
}

TEST_F(CardDriver, VolumeIndexScalesToNearest) {
    struct Case {
        uint16_t volume, scale, index;
    };
    // The index is volume * scale / 64, with halves rounded up: 63 * 48 / 64 = 47.25 gives 47, 63
    // * 32 / 64 = 31.5 gives 32, and 1 * 32 / 64 = 0.5 gives 1.
    for (const Case c : {Case{63, 64, 63}, Case{63, 48, 47}, Case{63, 32, 32}, Case{1, 32, 1},
                         Case{0, 48, 0}, Case{40, 48, 30}}) {
        player::volume_scale = c.scale;
        EXPECT_EQ(player::volume_index(c.volume), c.index) << c.volume << " at " << c.scale;
    }
}

TEST_F(CardDriver, NoteStartStopsPlacesAndStartsTheVoice) {
    ASSERT_TRUE(load(directory, module_with({{Cell{1, C2, 0, 0}}, {Cell{1, E2, 0, 0}}})));
    const auto [ramp, update] = tick_with_phases();
    // The voice is still at its quiet level, so this first ramp-down has the same start and end,
    // 4E20h.
    EXPECT_EQ(ramp, (Ops{"select", "0D=03", "07=4E20", "08=4E20", "0D=40"}));
    // The voice is stopped before its position, end and loop start are written, then ramped up
    // from 4E20h to D550h, and started last. The end is byte 1000 = 7 * 128 + 104, and 104 shifted
    // left by 9 is D000h, hence 04=0007 and 05=D000.
    EXPECT_EQ(update, (Ops{"select", "00=03", "delay", "0A=0000", "0B=0000", "delay", "04=0007",
                           "05=D000", "02=0000", "03=0000", "00=03", "0D=03", "07=4E20", "08=D550",
                           "0D=00", "01=0114", "select", "00=00", "delay"}));

    // The same sample again: restarted without its end and loop rewritten.
    const auto [ramp_again, update_again] = tick_with_phases();
    EXPECT_EQ(ramp_again, (Ops{"select", "0D=03", "07=4E20", "08=D550", "0D=40"}));
    EXPECT_EQ(update_again,
              (Ops{"select", "00=03", "delay", "0A=0000", "0B=0000", "delay", "0D=03", "07=4E20",
                   "08=D550", "0D=00", "01=015C", "select", "00=00", "delay"}));
}

// A card address as the two address registers take it: bits 19-7 in the
// high one, bits 6-0 in bits 15-9 of the low one.
Ops address_writes(uint8_t high_register, uint32_t address) {
    char high[16], low[16];
    std::snprintf(high, sizeof high, "%02X=%04X", high_register, address >> 7);
    std::snprintf(low, sizeof low, "%02X=%04X", high_register + 1, (address & 0x7F) << 9);
    return {high, low};
}

TEST_F(CardDriver, LoopedSampleLoopsFromItsLoopStartToItsLoopEnd) {
    struct Case {
        const char* name;
        const char* signature;
        uint16_t loop_start_field, loop_length_field;  // words, or bytes in the 15-sample form
        uint32_t loop_start, end;  // bytes from the sample's start, which is DRAM 0
        const char* start;
    };
    // A sample loops only when its loop is longer than 2 bytes.
    const Case cases[] = {
        {"a loop inside the sample", "M.K.", 100, 200, 200, 600, "00=08"},
        {"a loop to the sample's end", "M.K.", 100, 400, 200, 1000, "00=08"},
        {"a loop past the end ends there", "M.K.", 300, 400, 600, 1000, "00=08"},
        {"a loop of two bytes is none", "M.K.", 100, 1, 200, 1000, "00=00"},
        {"a loop of four bytes", "M.K.", 100, 2, 200, 204, "00=08"},
        {"15 samples: a loop of two bytes is none", "", 100, 2, 100, 1000, "00=00"},
        {"15 samples: a loop of three bytes", "", 100, 3, 100, 103, "00=08"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleBuilder module(c.signature);
        module.song({0}, 1)
            .sample(1, words(500, 40, 0, c.loop_start_field, c.loop_length_field))
            .cell(0, 0, 0, Cell{1, C2, 0, 0});
        ASSERT_TRUE(load(directory, module));
        Ops expected{"select", "00=03", "delay", "0A=0000", "0B=0000", "delay"};
        // The end goes out before the loop start, though its registers have the higher numbers.
        for (const std::string& op : address_writes(0x04, c.end)) expected.push_back(op);
        for (const std::string& op : address_writes(0x02, c.loop_start)) expected.push_back(op);
        for (const char* op : {"00=03", "0D=03", "07=4E20", "08=D550", "0D=00", "01=0114", "select",
                               c.start, "delay"}) {
            expected.push_back(op);
        }
        EXPECT_EQ(tick_with_phases().second, expected);
    }
}

// Start, end and loop addresses are the sample's address plus byte counts,
// carried into bits 16-23: here a sample that starts below 64 KB and ends
// above it.
TEST_F(CardDriver, SampleAddressesCarryPastSixtyFourKilobytes) {
    ModuleBuilder module;
    module.song({0}, 1)
        .sample(1, words(32504, 40))
        .sample(2, words(500, 40, 0, 200, 300))
        .cell(0, 0, 0, Cell{2, C2, 9, 0x03});
    ASSERT_TRUE(load(directory, module));
    ASSERT_EQ(player::sample_dram_address[1], 65009u);
    Ops expected{"select", "00=03", "delay"};
    for (const std::string& op : address_writes(0x0A, 65009 + 768)) expected.push_back(op);
    expected.push_back("delay");
    for (const std::string& op : address_writes(0x04, 65009 + 1000)) expected.push_back(op);
    for (const std::string& op : address_writes(0x02, 65009 + 400)) expected.push_back(op);
    const Ops update = tick_with_phases().second;
    // The ten entries run from the select to the loop start. The volume and frequency writes after
    // them don't depend on the address.
    EXPECT_EQ(Ops(update.begin(), update.begin() + 10), expected);
}

// ECx: the voice is held still on its tick, and its volume stays.
TEST_F(CardDriver, NoteCutWritesFrequencyZeroAndKeepsTheVolume) {
    // At speed 4 the row has ticks 0 to 3. Tick 0 starts the note, and the cut is due on tick 2.
    ASSERT_TRUE(load(directory, module_with({{Cell{1, C2, 0xE, 0xC2}}}, 4)));
    tick_with_phases();
    const Ops kept{"select", "0D=03", "09=D550", "01=0114", "select"};
    const Ops cut{"select", "0D=03", "09=D550", "01=0000", "select"};
    // Ticks 1, 2 and 3 in turn. The cut repeats its zero frequency on tick 3, where a normal
    // update would otherwise bring 0114h back.
    for (const Ops& update : {kept, cut, cut}) {
        const auto [ramp, written] = tick_with_phases();
        EXPECT_EQ(ramp, (Ops{"select"}));
        EXPECT_EQ(written, update);
    }
}

TEST_F(CardDriver, SampleChangeWithoutNoteCarriesThePosition) {
    struct Case {
        const char* name;
        Cell second_row;
        uint32_t address_read;
        std::vector<std::string> placement;
        uint16_t first_sample = 1;
    };
    // The new position is sample 2's start plus the distance played in the old sample, held at the
    // new sample's last byte. Read address 300 in sample 1 gives 1001 + 300 = 1301 = 10 * 128 +
    // 21, written as 000Ah and 2A00h. Distances of 799 and more end at 1800, written as 000Eh and
    // 1000h.
    const Case cases[] = {
        // Read back as high 0016h and low AE00h: address bit 6 set.
        {"from sample 31", Cell{2, 0, 0, 0}, 2803 + 100, {"0A=0008", "0B=9A00"}, 31},
        {"same distance in the new sample", Cell{2, 0, 0, 0}, 300, {"0A=000A", "0B=2A00"}},
        {"limited to the new sample's end", Cell{2, 0, 0, 0}, 900, {"0A=000E", "0B=1000"}},
        // Sample 2 starts at 1001 and ends 800 bytes further.
        {"two before its end", Cell{2, 0, 0, 0}, 798, {"0A=000E", "0B=0E00"}},
        {"its last byte", Cell{2, 0, 0, 0}, 799, {"0A=000E", "0B=1000"}},
        {"at its end", Cell{2, 0, 0, 0}, 800, {"0A=000E", "0B=1000"}},
        {"one past its end", Cell{2, 0, 0, 0}, 801, {"0A=000E", "0B=1000"}},
        {"the row's offset wins", Cell{2, 0, 9, 2}, 300, {"0A=000B", "0B=D200"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(
            load(directory, module_with({{Cell{c.first_sample, C2, 0, 0}}, {c.second_row}})));
        tick_with_phases();
        // Set after the first tick, as though the voice had played up to this address. The next
        // update reads it back through 8A and 8B.
        card_log().current_address[0] = c.address_read;
        const auto [ramp, update] = tick_with_phases();
        EXPECT_EQ(ramp, (Ops{"select", "0D=03", "07=4E20", "08=D550", "0D=40"}));
        Ops expected{"select", "read 8A", "read 8B"};
        expected.insert(expected.end(), c.placement.begin(), c.placement.end());
        for (const char* op :
             {"delay", "04=000E", "05=1200", "02=0007", "03=D200", "00=00", "delay", "0D=03",
              "07=4E20", "08=D550", "0D=00", "01=0114", "select"}) {
            expected.push_back(op);
        }
        EXPECT_EQ(update, expected);
    }
}

TEST_F(CardDriver, SampleChangeFromNoSampleOrToAnEmptyOneStartsAtTheSampleStart) {
    struct Case {
        const char* name;
        std::vector<std::vector<Cell>> rows;
        std::vector<std::string> placement;
    };
    const Case cases[] = {
        {"never had a sample", {{Cell{2, 0, 0, 0}}}, {"0A=0007", "0B=D200"}},
        {"to an empty sample", {{Cell{1, C2, 0, 0}}, {Cell{4, 0, 0, 0}}}, {"0A=0000", "0B=0000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(load(directory, module_with(c.rows)));
        // A made-up position that must not count: carried over, it would give an address other
        // than the two starts expected here.
        card_log().current_address[0] = 700;
        for (size_t row = 1; row < c.rows.size(); ++row) tick_with_phases();
        const auto [ramp, update] = tick_with_phases();
        // Passes over the first three entries and takes the pair written to registers 0Ah and 0Bh.
        const Ops placement(update.begin() + 3, update.begin() + 5);
        EXPECT_EQ(placement, c.placement);
    }
}

TEST_F(CardDriver, RowThatNamesThePlayingSampleAgainOnlyRewritesVolumeAndFrequency) {
    ASSERT_TRUE(load(directory, module_with({{Cell{1, C2, 0, 0}}, {Cell{1, 0, 0, 0}}})));
    tick_with_phases();
    const auto [ramp, update] = tick_with_phases();
    EXPECT_EQ(ramp, (Ops{"select"}));
    // No position, end or loop is written and the volume isn't taken down, so the sound goes on
    // without a break. The running ramp is stopped by 0D=03 before 09 sets the level directly.
    EXPECT_EQ(update, (Ops{"select", "0D=03", "09=D550", "01=0114", "select"}));
}

TEST_F(CardDriver, OffsetWithoutNoteJumpsWithoutStopping) {
    ASSERT_TRUE(load(directory, module_with({{Cell{1, C2, 0, 0}}, {Cell{0, 0, 9, 2}}})));
    tick_with_phases();
    const auto [ramp, update] = tick_with_phases();
    EXPECT_EQ(ramp, (Ops{"select", "0D=03", "07=4E20", "08=D550", "0D=40"}));
    // Parameter 2 is 512 bytes, exactly 4 * 128, so the low address is 0. Neither 00=03 nor 00=00
    // appears, because the voice runs on from the new place.
    EXPECT_EQ(update, (Ops{"select", "0A=0004", "0B=0000", "delay", "0D=03", "07=4E20", "08=D550",
                           "0D=00", "01=0114", "select"}));
}

TEST_F(CardDriver, VolumeChangesAreWrittenDirectlyOrRamped) {
    struct Case {
        const char* name;
        Cell first_row, second_row;
        Ops update;
    };
    // The levels for volumes 40, 41 and 42 are D550h, D5C0h and D630h. The first two share the
    // high byte D5h, so one direct write is enough, while the step to D6h is ramped. Register 07
    // takes the lower level and 08 the higher one in both directions, and 0D=40 makes the ramp go
    // down.
    const Case cases[] = {
        {"40 to 41, same high byte",
         Cell{1, C2, 0, 0},
         Cell{0, 0, 0xE, 0xA1},
         {"select", "0D=03", "09=D5C0", "01=0114", "select"}},
        {"41 to 42, ramped up",
         Cell{3, C2, 0, 0},
         Cell{0, 0, 0xE, 0xA1},
         {"select", "0D=03", "07=D5C0", "08=D630", "0D=00", "01=0114", "select"}},
        {"42 to 41, ramped down",
         Cell{3, C2, 0xE, 0xA1},
         Cell{0, 0, 0xE, 0xB1},
         {"select", "0D=03", "07=D5C0", "08=D630", "0D=40", "01=0114", "select"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(load(directory, module_with({{c.first_row}, {c.second_row}})));
        tick_with_phases();
        EXPECT_EQ(tick_with_phases().second, c.update);
    }
}

TEST_F(CardDriver, PanEffectWritesOnEveryLaterTick) {
    struct Case {
        uint8_t speed;
        size_t pan_writes;
    };
    // The row's first tick writes nothing: speed 3 leaves ticks 1 and 2, and speed 1 has no later
    // tick.
    for (const Case c : {Case{3, 2}, Case{1, 0}}) {
        ASSERT_TRUE(load(directory, module_with({{Cell{1, C2, 0xE, 0x8F}}}, c.speed)));
        const size_t from = card_log().accesses.size();
        // The voice phases are left out, so what is logged comes from the module tick alone.
        for (int tick = 0; tick < c.speed; ++tick) player::run_module_tick();
        const Ops ops = card_log().ops_of_voice(0, from);
        EXPECT_EQ(std::count(ops.begin(), ops.end(), "0C=0F"), static_cast<long>(c.pan_writes));
        // Each write takes two entries, the voice's select and 0C=0F, and nothing else may reach
        // the voice.
        EXPECT_EQ(ops.size(), 2 * c.pan_writes);
    }
}

// Each form plays all of its channels, the last one included, on the voices
// of the same numbers, and leaves the voices above them alone.
TEST_F(CardDriver, EveryChannelOfEachFormPlaysOnItsOwnVoice) {
    struct Case {
        const char* signature;
        uint16_t channels;
    };
    for (const Case c : {Case{"M.K.", 4}, Case{"6CHN", 6}, Case{"8CHN", 8}}) {
        SCOPED_TRACE(c.signature);
        const int last = c.channels - 1;
        ModuleBuilder module(c.signature, c.channels);
        // The single note sits in the form's last channel and carries effect 8 with parameter 9,
        // which shows up in music_sync once that channel's effects have run.
        module.song({0}, 1).sample(1, words(500, 40)).cell(0, 0, last, Cell{1, C2, 8, 9});
        testing_host::claim_card_recorder(player::gus_base_port);
        // The case before leaves 9 here, which would satisfy the last check without the effect
        // having run.
        player::music_sync = 0;
        const size_t before_load = card_log().accesses.size();
        ASSERT_TRUE(load(directory, module));
        const size_t from = card_log().accesses.size();
        // Loading may set the pan of the module's own channels but not that of the first voice
        // above them.
        const Ops loaded = card_log().ops_of_voice(c.channels, before_load);
        EXPECT_EQ(std::count_if(loaded.begin(), loaded.end(),
                                [](const std::string& op) { return op.starts_with("0C="); }),
                  0);
        for (int tick = 0; tick < 2; ++tick) {
            player::run_module_tick();
            player::ramp_down_voices();
            player::update_voices();
        }
        const Ops played = card_log().ops_of_voice(last, from);
        // The second tick still belongs to the first row, so it repeats the frequency but brings
        // no second start and no second ramp-down.
        EXPECT_EQ(std::count(played.begin(), played.end(), "01=0114"), 2);
        EXPECT_EQ(std::count(played.begin(), played.end(), "00=00"), 1);
        EXPECT_EQ(std::count(played.begin(), played.end(), "0D=40"), 1);  // the ramp-down
        EXPECT_TRUE(card_log().ops_of_voice(c.channels, from).empty());
        EXPECT_EQ(player::music_sync, 9);
    }
}

}  // namespace
