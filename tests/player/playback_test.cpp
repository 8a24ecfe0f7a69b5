// The player with the emulated card behind it: what reaches the card's
// memory and voices, and what comes out of the speaker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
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

class Playback : public player_testing::PlayerTest {
  protected:
    // Plays on for settle_ns, then for listen_ns: whether all of the latter
    // was silence.
    bool silent_after(uint64_t settle_ns, uint64_t listen_ns) {
        run_for_ns(settle_ns);
        pc::gf1_flush_output();
        const size_t settled = machine.speaker.samples.size();
        run_for_ns(listen_ns);
        pc::gf1_flush_output();
        const auto& samples = machine.speaker.samples;
        return samples.size() > settled &&
               std::all_of(samples.begin() + static_cast<long>(settled), samples.end(),
                           [](int16_t s) { return s == 0; });
    }
};

// A looped triangle wave plays on across its loop end: the step from the
// loop's last byte back to its first is one of the wave's own steps, so the
// sound shows no jump at the seam. Before the loop lies silence and behind
// the sample, where the copy of its last byte belongs, the next sample's
// loudest byte.
TEST_F(Playback, LoopedSampleCrossesItsSeamWithoutAJump) {
    machine.speaker.keep_samples = true;
    SampleSpec looped = words(300, 64, 0, 100, 200);  // loop 200..600, to the end
    looped.data.assign(200, 0);
    for (int period = 0; period < 8; ++period) {
        for (int i = 0; i < 50; ++i) {
            const int value = i < 25 ? -100 + 8 * i : 100 - 8 * (i - 25);
            looped.data.push_back(static_cast<uint8_t>(value));
        }
    }
    SampleSpec loud = words(10, 64);
    loud.data.assign(20, 0x7F);
    ModuleBuilder module;
    module.song({0}, 1).sample(1, looped).sample(2, loud).cell(0, 0, 0, Cell{1, 428, 0, 0});
    ASSERT_TRUE(load(directory, module));
    player::start_player();
    run_for_ns(200'000'000);  // past the voice's start and its first seams
    pc::gf1_flush_output();
    const size_t from = machine.speaker.samples.size();
    run_for_ns(400'000'000);  // the wave's 50 bytes take 6 ms: some 60 seams
    pc::gf1_flush_output();

    const auto& samples = machine.speaker.samples;
    int lowest = INT16_MAX, highest = INT16_MIN, largest_step = 0;
    for (size_t i = from; i + 2 < samples.size(); i += 2) {  // the left channel
        lowest = std::min<int>(lowest, samples[i]);
        highest = std::max<int>(highest, samples[i]);
        largest_step = std::max(largest_step, std::abs(samples[i + 2] - samples[i]));
    }
    EXPECT_GT(highest - lowest, 2000);
    // Inside the wave a step is about 1 % of its swing, at the seam about 4 %.
    EXPECT_LT(largest_step, (highest - lowest) / 10);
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
    EXPECT_TRUE(silent_after(500'000'000, 100'000'000));
}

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
    EXPECT_NE(pc::gf1_voice_state(0).volume, 0);
    EXPECT_TRUE(silent_after(500'000'000, 200'000'000));
}

}  // namespace
