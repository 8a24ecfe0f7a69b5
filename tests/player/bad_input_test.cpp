// Module files outside what the format allows: each loads and plays without
// reading or writing outside a buffer (the sanitizer build watches), and the
// open points get their chosen behaviour.
#include <gtest/gtest.h>

#include <random>

#include "data/period_table.h"
#include "pc/clock.h"
#include "pc/gf1.h"
#include "player/row_engine.h"
#include "player_fixture.h"

namespace {

using player_testing::load;
using testing_host::Cell;
using testing_host::ModuleBuilder;
using testing_host::words;

// Goes forward in steps of 50,000 ns, so it can end up to a step, plus whatever time is spent
// within it, after the wanted moment.
void run_for_ns(uint64_t duration_ns) {
    const uint64_t until = pc::now_ns() + duration_ns;
    while (pc::now_ns() < until) pc::spend(50'000);
}

// Loads whatever file is there, plays it for two seconds and stops.
void load_and_play(const testing_host::ScratchDirectory& directory, const std::string& bytes) {
    // Runs before anything else, so that a case in a caller's loop doesn't start with the song or
    // channel state of the case before.
    player_testing::reset_player_globals();
    directory.write_file("KELVORA.MOD", bytes);
    player::init_gus();
    player::reset_song_position();
    // A failed ASSERT leaves just this function: the player isn't started, and the caller's loop
    // goes on with its next case.
    ASSERT_TRUE(player::load_module_file("KELVORA.MOD"));
    player::start_player();
    run_for_ns(2'000'000'000);
    player::stop_player();
}

// Builds a valid song whose cells go through twelve effects, two samples and all 36 notes. Row 13,
// channel 1, for example, goes to pattern 1 with sample 1, effect 2, note 30 and parameter E2h (13
// * 37 + 1 = 482, cut to a byte).
ModuleBuilder busy_module(const char* signature = "M.K.", uint16_t channels = 4) {
    ModuleBuilder module(signature, channels);
    module.song({0, 1, 0}, 3).sample(1, words(300, 50, 0, 10, 100)).sample(2, words(40, 64));
    const uint8_t effects[] = {0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x9, 0xA, 0xC, 0xE, 0xF};
    for (uint16_t row = 0; row < 64; ++row) {
        for (uint16_t k = 0; k < channels; ++k) {
            const uint8_t effect = effects[(row + k) % std::size(effects)];
            // Even rows go to pattern 0 and odd rows to pattern 1, so every second row of each
            // pattern stays empty.
            module.cell(row % 2, row, k,
                        Cell{static_cast<uint16_t>(1 + (row + k) % 2),
                             data::PERIOD_TABLE[0][(row * 5 + k) % 36], effect,
                             static_cast<uint8_t>(row * 37 + k)});
        }
    }
    return module;
}

class BadInput : public player_testing::PlayerTest {};

TEST_F(BadInput, TruncatedFilesLoadAndPlay) {
    const std::string whole = busy_module().bytes();
    // The lengths lie around the ends of the two header forms, 600 bytes with 15 samples and 1084
    // with 31, then inside the patterns and inside the sample data. A file of 0 bytes must load
    // too.
    for (const size_t length :
         {size_t{0}, size_t{1}, size_t{100}, size_t{599}, size_t{600}, size_t{1083}, size_t{1084},
          size_t{1085}, size_t{3000}, whole.size() - 500, whole.size() - 1}) {
        SCOPED_TRACE(length);
        load_and_play(directory, whole.substr(0, length));
    }
}

TEST_F(BadInput, RandomFilesLoadAndPlay) {
    // The fixed seed gives the same bytes on every run. The generator runs on through all cases,
    // so adding or moving a case changes the bytes of those after it.
    std::mt19937 random(1234);
    for (const size_t length : {size_t{17}, size_t{1084}, size_t{5000}, size_t{70000}}) {
        for (const char* signature : {"M.K.", "6CHN", "8CHN", ""}) {
            SCOPED_TRACE(testing::Message() << length << " " << signature);
            std::string bytes(length, '\0');
            for (char& b : bytes) b = static_cast<char>(random());
            // The signature sits at bytes 1080 to 1083 and needs a file that reaches them. The
            // 17-byte files stay purely random, as do those with the empty signature.
            if (length >= 1084 && signature[0] != '\0') bytes.replace(1080, 4, signature);
            load_and_play(directory, bytes);
        }
    }
}

TEST_F(BadInput, MorePatternsThanThePatternDataHolds) {
    ModuleBuilder module("8CHN", 8);
    std::vector<uint8_t> orders{0, 31, 40, 255};
    // An 8-channel pattern takes 64 * 8 * 4 = 2048 bytes, so 64 KB hold patterns 0 to 31. The last
    // byte of this cell is the last byte of the buffer: 31 * 2048 + 63 * 32 + 31 = 65535.
    module.song(orders, 4).sample(1, words(50)).cell(31, 63, 7, Cell{0, 0, 0xF, 0x7E});
    module.cell(0, 0, 0, Cell{1, 214, 0, 0}).cell(40, 0, 0, Cell{1, 428, 0, 0});
    ASSERT_TRUE(load(directory, module));
    EXPECT_EQ(player::pattern_data[65535], 0x7E);
    // The samples are still read from their own place behind all patterns.
    const auto first = module.sample_bytes(1);
    for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(pc::gf1_peek_dram(i), first[i]);
    // A pattern past the data plays as empty rows.
    player::speed = 1;
    // At speed 1 a tick is a row: two whole patterns, 0 and 31, and then the first row of pattern
    // 40.
    for (int row = 0; row < 64 * 2 + 1; ++row) player::run_module_tick();
    EXPECT_EQ(player::pattern_pointer, 40u * 2048 + 32);
    // Pattern 40 names period 428 in its first row. The 214 from pattern 0 shows that this row
    // wasn't taken from the file.
    EXPECT_EQ(player::channels[0].period, 214);
    load_and_play(directory, module.bytes());
}

TEST_F(BadInput, LongSamplesKeepWhatTheStagingBufferHolds) {
    ModuleBuilder module;
    module.song({0}, 1).sample(1, words(40000)).sample(2, words(20)).sample(3, words(0xFFFF));
    module.sample(4, words(30));
    ASSERT_TRUE(load(directory, module));
    // 40000 words are 80000 bytes, cut to 65008. On the card one more byte follows, the copy of
    // the last one, which puts sample 2 at 65009.
    EXPECT_EQ(player::sample_length[0], 65008);
    EXPECT_EQ(player::sample_dram_address[1], 65009u);
    const auto second = module.sample_bytes(2);
    // Sample 2 has the right content only if the loader passes over all 80000 bytes of sample 1 in
    // the file, not just the part it kept.
    for (uint32_t i = 0; i < 40; ++i) ASSERT_EQ(pc::gf1_peek_dram(65009 + i), second[i]);
    EXPECT_EQ(player::sample_length[2], 65008);
    const auto fourth = module.sample_bytes(4);
    const uint32_t fourth_at = player::sample_dram_address[3];
    EXPECT_EQ(fourth_at, 65009u + 41 + 65009);
    for (uint32_t i = 0; i < 60; ++i) ASSERT_EQ(pc::gf1_peek_dram(fourth_at + i), fourth[i]);
}

TEST_F(BadInput, SamplesBeyondTheCardsMemoryStayEmpty) {
    ModuleBuilder module;
    module.song({0}, 1);
    for (uint16_t n = 1; n <= 17; ++n) module.sample(n, words(32504));  // 65008 bytes each
    ASSERT_TRUE(load(directory, module));
    // 16 samples of 65009 bytes fit in 1 MB; the 17th does not.
    EXPECT_EQ(player::sample_length[15], 65008);
    EXPECT_EQ(player::sample_length[16], 0);
    // A sample that doesn't fit leaves the next free address where it was.
    EXPECT_EQ(player::dram_next_address, 16u * 65009);
}

// What is left of the card's 1 MB after 16 samples of 65009 bytes is 8432
// bytes: a sample and the copy of its last byte fit when they need no more.
TEST_F(BadInput, LastSampleThatFitsTheCardsMemory) {
    struct Case {
        const char* name;
        std::vector<uint16_t> last_words;  // the samples after the 16 large ones
        std::vector<uint16_t> lengths;     // their lengths as loaded
        uint32_t dram_next;
    };
    // The copy of the last byte decides each case: 8430 + 1 leaves one of the 8432 bytes free,
    // 8432 + 1 is one too many, and 4001 + 4431 uses them all.
    const Case cases[] = {
        {"one byte left over", {4215}, {8430}, 1048575},
        {"one byte short", {4216}, {0}, 1040144},
        {"exactly full", {2000, 2215}, {4000, 4430}, 1048576},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleBuilder module;
        module.song({0}, 1);
        for (uint16_t n = 1; n <= 16; ++n) module.sample(n, words(32504));
        for (uint16_t i = 0; i < c.last_words.size(); ++i)
            module.sample(17 + i, words(c.last_words[i]));
        ASSERT_TRUE(load(directory, module));
        for (uint16_t i = 0; i < c.lengths.size(); ++i)
            EXPECT_EQ(player::sample_length[16 + i], c.lengths[i]);
        EXPECT_EQ(player::dram_next_address, c.dram_next);
        // A sample that was left out has no bytes on the card to compare. For one that fits, the
        // last two occupied addresses hold its last byte and the copy.
        if (c.lengths.back() != 0) {
            const auto last = module.sample_bytes(static_cast<uint16_t>(16 + c.lengths.size()));
            EXPECT_EQ(pc::gf1_peek_dram(c.dram_next - 1), last.back());
            EXPECT_EQ(pc::gf1_peek_dram(c.dram_next - 2), last.back());
        }
    }
}

TEST_F(BadInput, FinetuneAboveFifteenUsesItsLowFourBits) {
    ModuleBuilder module;
    module.song({0}, 1).sample(1, words(50, 64, 0xF3)).cell(0, 0, 0, Cell{1, 428, 0, 0});
    ASSERT_TRUE(load(directory, module));
    // The byte is stored as it stands in the file and is cut to four bits on use: F3h gives row 3
    // of the period table, where note 12 is the one that has period 428 without finetune.
    EXPECT_EQ(player::sample_finetune[0], 0xF3);
    player::run_module_tick();
    EXPECT_EQ(player::channels[0].period, data::PERIOD_TABLE[3][12]);
}

TEST_F(BadInput, SampleNumbersAboveThirtyOneNameNoSample) {
    struct Case {
        uint16_t named;
        uint16_t sample_number, trigger, volume;
    };
    // After a note with sample 1 (volume 64, played at 63), a row that names
    // only a sample number: 30 and 31 switch to that sample, 32 and above
    // name none.
    for (const Case c :
         {Case{30, 30, 1, 30}, Case{31, 31, 1, 31}, Case{32, 1, 0, 63}, Case{0xF1, 1, 0, 63}}) {
        SCOPED_TRACE(c.named);
        ModuleBuilder module;
        module.song({0}, 1).sample(1, words(50)).sample(30, words(8, 30)).sample(31, words(8, 31));
        module.cell(0, 0, 0, Cell{1, 428, 0, 0}).cell(0, 1, 0, Cell{c.named, 0, 0, 0});
        ASSERT_TRUE(load(directory, module));
        player::speed = 1;
        player::run_module_tick();
        // Cleared by hand, so that a trigger seen after the second row can come from that row
        // alone.
        player::channels[0].trigger = 0;
        player::run_module_tick();
        EXPECT_EQ(player::channels[0].sample_number, c.sample_number);
        EXPECT_EQ(player::channels[0].trigger, c.trigger);
        EXPECT_EQ(player::channels[0].volume, c.volume);
    }
}

}  // namespace
