// The player with the emulated card behind it: what reaches the card's
// memory and voices, and what comes out of the speaker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "pc/clock.h"
#include "pc/gf1.h"
#include "player_fixture.h"

namespace {

using player_testing::load;
using testing_host::Cell;
using testing_host::ModuleBuilder;
using testing_host::SampleSpec;
using testing_host::words;

// A looped square wave of 1000 bytes at full volume.
SampleSpec square_wave() {
    SampleSpec spec = words(500, 64, 0, 0, 500);
    for (int i = 0; i < 1000; ++i) spec.data.push_back(i % 50 < 25 ? 0x60 : 0xA0);
    return spec;
}

void run_for_ns(uint64_t duration_ns) {
    const uint64_t until = pc::now_ns() + duration_ns;
    while (pc::now_ns() < until) pc::poll_step();
}

class Playback : public player_testing::PlayerTest {};

TEST_F(Playback, SamplesLandInTheCardsMemory) {
    ModuleBuilder module;
    module.song({0}, 1).sample(1, words(100)).sample(2, words(1)).sample(3, words(50));
    ASSERT_TRUE(load(directory, module));
    const auto first = module.sample_bytes(1);
    const auto third = module.sample_bytes(3);
    for (uint32_t i = 0; i < 200; ++i) ASSERT_EQ(pc::gf1_peek_dram(i), first[i]) << i;
    EXPECT_EQ(pc::gf1_peek_dram(200), first.back());
    for (uint32_t i = 0; i < 100; ++i) ASSERT_EQ(pc::gf1_peek_dram(201 + i), third[i]) << i;
    EXPECT_EQ(pc::gf1_peek_dram(301), third.back());
}

TEST_F(Playback, SmallModulePlaysToSound) {
    machine.speaker.keep_samples = true;
    ModuleBuilder module;
    module.song({0}, 1).sample(1, square_wave()).cell(0, 0, 0, Cell{1, 428, 0, 0});
    ASSERT_TRUE(load(directory, module));
    player::start_player();
    run_for_ns(500'000'000);
    pc::gf1_flush_output();

    const pc::Gf1VoiceState voice = pc::gf1_voice_state(0);
    EXPECT_EQ(voice.frequency, 276);
    EXPECT_EQ(voice.pan, 4);
    const auto& samples = machine.speaker.samples;
    ASSERT_FALSE(samples.empty());
    // The last quarter second: the note sounds, louder on the left (pan 4).
    const size_t from = samples.size() / 4 * 2;  // a left sample
    int left_peak = 0, right_peak = 0;
    for (size_t i = from; i + 1 < samples.size(); i += 2) {
        left_peak = std::max(left_peak, std::abs(int{samples[i]}));
        right_peak = std::max(right_peak, std::abs(int{samples[i + 1]}));
    }
    EXPECT_GT(left_peak, 1000);
    EXPECT_GT(left_peak, right_peak);

    // Stopped, the line output decays to silence within half a second.
    player::stop_player();
    run_for_ns(500'000'000);
    pc::gf1_flush_output();
    const size_t after_stop = machine.speaker.samples.size();
    run_for_ns(100'000'000);
    pc::gf1_flush_output();
    const auto& later = machine.speaker.samples;
    EXPECT_TRUE(std::all_of(later.begin() + static_cast<long>(after_stop), later.end(),
                            [](int16_t s) { return s == 0; }));
}

}  // namespace

// EC1 cuts the note on tick 1: frequency 0 with the volume kept, so the voice
// holds its last level; the card's AC-coupled line output lets it fade out
// instead of holding a DC offset.
TEST_F(Playback, CutNoteFadesToSilence) {
    machine.speaker.keep_samples = true;
    ModuleBuilder module;
    module.song({0}, 1).sample(1, square_wave()).cell(0, 0, 0, Cell{1, 428, 0xE, 0xC1});
    ASSERT_TRUE(load(directory, module));
    player::start_player();
    run_for_ns(100'000'000);
    EXPECT_EQ(pc::gf1_voice_state(0).frequency, 0);
    pc::gf1_flush_output();
    const size_t at_cut = machine.speaker.samples.size();
    run_for_ns(500'000'000);
    pc::gf1_flush_output();
    const size_t settled = machine.speaker.samples.size();
    run_for_ns(200'000'000);
    pc::gf1_flush_output();
    const auto& samples = machine.speaker.samples;
    ASSERT_GT(settled, at_cut);
    EXPECT_TRUE(std::all_of(samples.begin() + static_cast<long>(settled), samples.end(),
                            [](int16_t s) { return s == 0; }));
}
