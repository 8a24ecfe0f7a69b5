// The module loader: forms, song fields, patterns, samples into DRAM, loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "player_fixture.h"
#include "support/card_recorder.h"

namespace {

using player_testing::load;
using testing_host::card_log;
using testing_host::Cell;
using testing_host::ModuleBuilder;
using testing_host::SampleSpec;
using testing_host::words;

// Builds small module files, loads them through the fixture's load() and compares the outcome with
// what was put in: the player's song and sample globals on one side, the recorded DRAM bytes and
// register writes of the card on the other. The recorder is claimed before the load, because the
// upload and the panning reach it while the load runs. Tests that run a table of cases load once
// per case, and load() first puts the globals back, so a value seen belongs to the current case.
SampleSpec with_data(std::vector<uint8_t> data) {
    SampleSpec spec = words(static_cast<uint16_t>(data.size() / 2));
    spec.data = std::move(data);
    return spec;
}

// Spells a pan write as the recorder logs it, register and value in hex: pan 12 gives "0C=0C". Two
// hex digits suffice for a byte, so text needs 6 of its 8 chars.
std::string pan_write(uint8_t pan) {
    char text[8];
    std::snprintf(text, sizeof text, "0C=%02X", pan);
    return text;
}

class ModuleLoader : public player_testing::PlayerTest {
  protected:
    void SetUp() override { testing_host::claim_card_recorder(player::gus_base_port); }

    // Copies count bytes starting at address from. There is no bounds check, so the range has to
    // lie inside the recorder's memory.
    std::vector<uint8_t> dram(uint32_t from, uint32_t count) const {
        const auto& bytes = card_log().dram;
        return {bytes.begin() + from, bytes.begin() + from + count};
    }
};

TEST_F(ModuleLoader, RecognisesEachFormBySignature) {
    struct Case {
        const char* signature;
        uint16_t channels, volume_scale, has_31_samples;
        std::vector<uint8_t> pans;
    };
    // The empty signature stands for the form with 15 samples. The pans are listed by voice, one
    // for each channel.
    const Case cases[] = {
        {"M.K.", 4, 64, 1, {4, 12, 12, 4}},           {"FLT4", 4, 64, 1, {4, 12, 12, 4}},
        {"6CHN", 6, 48, 1, {6, 6, 9, 9, 9, 6}},       {"8CHN", 8, 32, 1, {6, 6, 9, 9, 9, 9, 6, 6}},
        {"OCTA", 8, 32, 1, {6, 6, 9, 9, 9, 9, 6, 6}}, {"", 4, 64, 0, {4, 12, 12, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signature);
        ModuleBuilder module(c.signature, c.channels);
        module.song({0, 1, 0}, 3, 1)
            .sample(2, words(10, 33, 5))
            .cell(1, 2, c.channels - 1, Cell{2, 428, 0xC, 0x20});
        testing_host::claim_card_recorder(player::gus_base_port);
        ASSERT_TRUE(load(directory, module));
        EXPECT_EQ(player::channel_count, c.channels);
        EXPECT_EQ(player::volume_scale, c.volume_scale);
        EXPECT_EQ(player::has_31_samples, c.has_31_samples);
        EXPECT_EQ(player::song_length, 3);
        EXPECT_EQ(player::restart_position, 1);
        EXPECT_EQ(player::order_table[1], 1);
        // A pattern is 64 rows of 4 bytes per channel, so pattern 1 starts at 256 x channels,
        // followed by two whole rows and the cells before the last channel. With 4 channels that
        // is 1024 + 32 + 12 = 1068. Byte 1 of a cell holds the period's low 8 bits; byte 2 holds
        // the sample's low digit, 2, above the effect, C.
        const uint32_t cell_at = 256u * c.channels + 2u * 4 * c.channels + 4u * (c.channels - 1);
        EXPECT_EQ(player::pattern_data[cell_at + 1], 428 & 0xFF);
        EXPECT_EQ(player::pattern_data[cell_at + 2], 0x2C);
        EXPECT_EQ(player::sample_length[1], 20);
        EXPECT_EQ(player::sample_finetune[1], 5);
        EXPECT_EQ(player::sample_volume[1], 33);
        EXPECT_EQ(dram(0, 20), module.sample_bytes(2));
        for (uint16_t k = 0; k < c.channels; ++k) {
            const auto ops = card_log().ops_of_voice(k);
            ASSERT_FALSE(ops.empty());
            // Looks at the last write only, so the loaded form's pan has to be what stays in
            // effect on the voice, whatever was written to it earlier.
            EXPECT_EQ(ops.back(), pan_write(c.pans[k])) << "voice " << k;
        }
    }
}

TEST_F(ModuleLoader, UnknownSignatureReadsTheFileAgainAsFifteenSamples) {
    ModuleBuilder module("M!K!", 4);
    module.song({0}, 1).sample(1, words(10));
    ASSERT_TRUE(load(directory, module));
    const std::string bytes = module.bytes();
    EXPECT_EQ(player::has_31_samples, 0);
    EXPECT_EQ(player::channel_count, 4);
    // A 20-byte title and fifteen 30-byte records put the song length at 20 + 450 = 470. The
    // expected value comes from the file's own bytes, since the length given to song() is not what
    // this reading finds there. Record 1 lies at the same place in both forms, so its length still
    // holds.
    EXPECT_EQ(player::song_length, static_cast<uint8_t>(bytes[470]));
    EXPECT_EQ(player::sample_length[0], 20);
}

TEST_F(ModuleLoader, PacksSamplesInDramWithACopyOfEachLastByte) {
    ModuleBuilder module;
    // Sample 1 takes 200 bytes and its copy, addresses 0 to 200. Sample 2 takes none, so sample 3
    // starts at 201, has its copy at 301 and leaves 302 as the next free address.
    module.song({0}, 1).sample(1, words(100)).sample(2, words(1)).sample(3, words(50));
    ASSERT_TRUE(load(directory, module));
    EXPECT_EQ(player::sample_length[0], 200);
    EXPECT_EQ(player::sample_length[1], 0);
    EXPECT_EQ(player::sample_length[2], 100);
    EXPECT_EQ(player::sample_dram_address[0], 0u);
    EXPECT_EQ(player::sample_dram_address[2], 201u);
    EXPECT_EQ(player::dram_next_address, 302u);

    const auto first = module.sample_bytes(1);
    const auto third = module.sample_bytes(3);
    EXPECT_EQ(dram(0, 200), first);
    EXPECT_EQ(card_log().dram[200], first.back());
    EXPECT_EQ(dram(201, 100), third);
    EXPECT_EQ(card_log().dram[301], third.back());
    EXPECT_EQ(card_log().dram_writes, 302u);
}

// Samples of 2 words or less are empty: their bytes are read past and take
// no room in the card; from 3 words on they are uploaded.
TEST_F(ModuleLoader, SamplesOfTwoWordsOrLessAreEmpty) {
    ModuleBuilder module;
    module.song({0}, 1).sample(1, words(2)).sample(2, words(3)).sample(3, words(1));
    module.sample(4, words(0)).sample(5, words(4));
    ASSERT_TRUE(load(directory, module));
    EXPECT_EQ(player::sample_length[0], 0);
    EXPECT_EQ(player::sample_length[1], 6);
    EXPECT_EQ(player::sample_length[2], 0);
    EXPECT_EQ(player::sample_length[3], 0);
    EXPECT_EQ(player::sample_length[4], 8);
    EXPECT_EQ(player::sample_dram_address[1], 0u);
    EXPECT_EQ(player::sample_dram_address[4], 7u);
    // Comparing contents shows that the file position stays right too: had the 4 bytes of sample 1
    // not been read past, sample 2 would begin with them.
    const auto second = module.sample_bytes(2);
    const auto fifth = module.sample_bytes(5);
    EXPECT_EQ(dram(0, 6), second);
    EXPECT_EQ(card_log().dram[6], second.back());
    EXPECT_EQ(dram(7, 8), fifth);
    EXPECT_EQ(card_log().dram[15], fifth.back());
    EXPECT_EQ(card_log().dram_writes, 7u + 9u);
}

TEST_F(ModuleLoader, UploadGivesTheFullAddressForEveryByte) {
    ModuleBuilder module;
    module.song({0}, 1).sample(1, with_data({9, 8, 7, 6, 5, 4}));
    ASSERT_TRUE(load(directory, module));
    std::vector<std::string> upload;
    for (const auto& access : card_log().accesses) {
        if (access.op.starts_with("43=") || access.op.starts_with("44="))
            upload.push_back(access.op);
    }
    // Six data bytes and the copy make 7 uploads, each with a write to 43 and one to 44, hence 14.
    // The seventh pair starts at index 12.
    ASSERT_EQ(upload.size(), 14u);
    EXPECT_EQ(upload[0], "43=0000");
    EXPECT_EQ(upload[1], "44=00");
    EXPECT_EQ(upload[12], "43=0006");  // the copy of the last byte
    EXPECT_EQ(card_log().dram[6], 4);
}

TEST_F(ModuleLoader, LoopsAreTakenInTheirUnitsAndClippedToTheSample) {
    struct Case {
        const char* signature;
        uint16_t length_words, loop_start, loop_length;
        uint16_t expected_start, expected_length;
    };
    // Units come first, clipping second, against a sample of 200 bytes. In the third case start 50
    // becomes 100 and length 150 becomes 300, of which 200 - 100 = 100 remain. A start equal to
    // the length is kept with length 0, while a start beyond it clears both values.
    const Case cases[] = {
        {"M.K.", 100, 10, 20, 20, 40},     // words to bytes
        {"", 100, 10, 20, 10, 20},         // already bytes
        {"M.K.", 100, 50, 150, 100, 100},  // runs past the end: ends there
        {"", 100, 100, 99, 100, 99},       // ends one byte before the end
        {"", 100, 100, 100, 100, 100},     // ends at the end
        {"", 100, 100, 101, 100, 100},     // one byte past the end
        {"M.K.", 0, 0, 8, 0, 0},           // empty sample
        {"M.K.", 100, 150, 10, 0, 0},      // starts past the end: no loop
        {"", 100, 199, 10, 199, 1},        // starts at the last byte
        {"", 100, 200, 10, 200, 0},        // starts at the end: nothing left
        {"", 100, 201, 10, 0, 0},          // starts one byte past the end: no loop
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.signature << " " << c.loop_start << "+" << c.loop_length);
        ModuleBuilder module(c.signature);
        module.song({0}, 1).sample(1, words(c.length_words, 64, 0, c.loop_start, c.loop_length));
        ASSERT_TRUE(load(directory, module));
        EXPECT_EQ(player::sample_loop_start[0], c.expected_start);
        EXPECT_EQ(player::sample_loop_length[0], c.expected_length);
    }
}

TEST_F(ModuleLoader, OrderEntriesPastTheSongLengthCountForThePatterns) {
    // The highest entry, 9, at the first, a middle and the last order
    // position: 10 patterns are read in each case.
    for (const size_t highest_at : {size_t{0}, size_t{5}, size_t{127}}) {
        SCOPED_TRACE(highest_at);
        ModuleBuilder module;
        std::vector<uint8_t> orders(128, 0);
        orders[1] = 1;
        orders[2] = 2;
        orders[highest_at] = 9;
        module.song(orders, 3).cell(9, 63, 3, Cell{0, 0, 0xF, 0x77}).sample(1, words(8));
        testing_host::claim_card_recorder(player::gus_base_port);
        ASSERT_TRUE(load(directory, module));
        // The parameter is the last byte of a cell, and this cell is the last of pattern 9, so it
        // ends the tenth block of 1024 bytes. The sample check below would fail if fewer patterns
        // were read, as the samples follow the patterns in the file.
        EXPECT_EQ(player::pattern_data[10 * 1024 - 1], 0x77);
        EXPECT_EQ(dram(0, 16), module.sample_bytes(1));
    }
}

TEST_F(ModuleLoader, SixtyFourPatternsFillThePatternDataExactly) {
    ModuleBuilder module;
    module.song({63}, 1)
        .cell(63, 63, 3, Cell{0, 0, 0xF, 0xAB})
        .cell(0, 0, 0, Cell{1, 428, 0, 0})
        .sample(1, words(8));
    ASSERT_TRUE(load(directory, module));
    // 64 patterns of 1024 bytes make 65536, so the last index is the highest that 16 bits hold.
    // Checking index 0 as well shows that the end of the read did not wrap round onto the start.
    EXPECT_EQ(player::pattern_data[65535], 0xAB);
    EXPECT_EQ(player::pattern_data[0], 0x01);
    EXPECT_EQ(dram(0, 16), module.sample_bytes(1));
}

TEST_F(ModuleLoader, FifteenSampleFormLeavesTheOtherEntriesEmpty) {
    ModuleBuilder module("");
    // Order positions 20 to 23 are where a 16th sample record would keep its
    // length and volume; only 15 records are read.
    std::vector<uint8_t> orders(24, 0);
    // A 16th record would start at file offset 470 and the orders start at 472. Its length at 492
    // would thus be orders 20 and 21, giving 5 words, and its volume at 495 order 23, giving 40.
    orders[21] = 5;
    orders[23] = 40;
    module.song(orders, 1).sample(15, words(4, 20));
    ASSERT_TRUE(load(directory, module));
    EXPECT_EQ(player::sample_length[14], 8);
    EXPECT_EQ(player::sample_volume[14], 20);
    for (int i = 15; i < 31; ++i) {
        EXPECT_EQ(player::sample_length[i], 0);
        EXPECT_EQ(player::sample_volume[i], 0);
    }
}

TEST_F(ModuleLoader, MissingFileFailsWithoutReadingAnything) {
    // Nothing has been written to the scratch directory, and load() is bypassed because it would
    // write the module first.
    EXPECT_FALSE(player::load_module_file("KELVORA.MOD"));
    EXPECT_EQ(player::load_error, 1);
    EXPECT_EQ(card_log().dram_writes, 0u);
}

TEST_F(ModuleLoader, FindsTheFileWhateverTheCaseOfItsName) {
    ModuleBuilder module;
    module.song({0}, 1);
    // Written in lower case and asked for in upper case, which an exact match of names would miss.
    module.write(directory, "kelvora.mod");
    EXPECT_TRUE(player::load_module_file("KELVORA.MOD"));
}

}  // namespace
