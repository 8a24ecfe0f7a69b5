#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "pc/clock.h"
#include "pc/gf1.h"
#include "support/gf1_ports.h"
#include "support/scripted_host.h"

namespace {

using testing_host::Gf1Ports;

constexpr uint64_t NS_PER_SECOND = 1'000'000'000;
constexpr uint32_t WAVE_ADDRESS = 0x20000;

// The chip's own levels, ahead of the line output's coupling.
class Gf1Voice : public ::testing::Test {
  protected:
    void SetUp() override { pc::set_gf1_line_out_coupled(false); }
    // One cycle of a sine of `length` bytes at WAVE_ADDRESS, followed by a
    // copy of its first bytes for the interpolation past the loop end.
    void load_sine(uint32_t length) {
        for (uint32_t i = 0; i < length + 2; ++i) {
            const double phase = 2 * M_PI * (i % length) / length;
            card.poke(WAVE_ADDRESS + i, static_cast<uint8_t>(std::lround(100 * std::sin(phase))));
        }
    }
    // The left channel of everything the card outputs from now for time_ns.
    std::vector<int16_t> left_channel_for(uint64_t time_ns) {
        pc::gf1_flush_output();
        machine.speaker.samples.clear();
        pc::spend(time_ns);
        pc::gf1_flush_output();
        std::vector<int16_t> left;
        for (size_t i = 0; i < machine.speaker.samples.size(); i += 2) {
            left.push_back(machine.speaker.samples[i]);
        }
        return left;
    }
    // Frames of the current rate that end within time_ns from now.
    void spend_frames(uint32_t frames) {
        const uint64_t voices = pc::GF1_FRAME_RATE_NUMERATOR / pc::gf1_output_rate_hz();
        pc::spend(frames * voices * NS_PER_SECOND / pc::GF1_FRAME_RATE_NUMERATOR);
    }

    testing_host::ScriptedPc machine;
    Gf1Ports card;
};

TEST_F(Gf1Voice, LoopingVoicePlaysAtThePitchOfItsFrequencyControl) {
    struct Case {
        uint8_t active_voices_value;
        uint16_t frequency;
        uint32_t wave_length;
    };
    const Case cases[] = {
        {0xD3, 0x0116, 32}, {0xD3, 0x0400, 64}, {0xCD, 0x0800, 100}, {0xDF, 0x1000, 50}};
    machine.speaker.keep_samples = true;
    for (const Case& c : cases) {
        card.start(c.active_voices_value);
        load_sine(c.wave_length);
        card.select_voice(0);
        card.play(WAVE_ADDRESS, WAVE_ADDRESS, WAVE_ADDRESS + c.wave_length, true, c.frequency,
                  0xFFF0, 0);
        const std::vector<int16_t> left = left_channel_for(NS_PER_SECOND);
        int rising_crossings = 0;
        for (size_t i = 1; i < left.size(); ++i) {
            if (left[i - 1] < 0 && left[i] >= 0) ++rising_crossings;
        }
        const double voices = (c.active_voices_value & 0x1F) + 1;
        const double expected =
            c.frequency / 1024.0 * (pc::GF1_FRAME_RATE_NUMERATOR / voices) / c.wave_length;
        EXPECT_NEAR(rising_crossings, expected, 1.0) << "frequency " << c.frequency;
    }
}

TEST_F(Gf1Voice, OneShotVoiceStopsOnItsEndAddress) {
    card.start(0xD3);
    card.select_voice(3);
    card.play(0x1000, 0x1000, 0x1100, false, 0x0800, 0xFFF0, 7);
    spend_frames(127);
    EXPECT_EQ(card.read8(pc::GF1_REG_VOICE_CONTROL | pc::GF1_READ) & pc::GF1_VOICE_STOPPED, 0);
    spend_frames(200);
    EXPECT_EQ(card.read8(pc::GF1_REG_VOICE_CONTROL | pc::GF1_READ) & pc::GF1_VOICE_STOPPED,
              pc::GF1_VOICE_STOPPED);
    EXPECT_EQ(card.read16(pc::GF1_REG_CURRENT_HIGH | pc::GF1_READ), 0x1100 >> 7);
    EXPECT_EQ(card.read16(pc::GF1_REG_CURRENT_LOW | pc::GF1_READ), 0);
}

TEST_F(Gf1Voice, StoppedVoiceHoldsItsPlaceAndSilentVoicesStayQuiet) {
    machine.speaker.keep_samples = true;
    card.start(0xD3);
    load_sine(32);
    card.select_voice(0);
    card.play(WAVE_ADDRESS, WAVE_ADDRESS, WAVE_ADDRESS + 32, true, 0x0400, 0xFFF0, 7);
    // A voice above the active count does not sound even when programmed.
    card.select_voice(25);
    card.play(WAVE_ADDRESS, WAVE_ADDRESS, WAVE_ADDRESS + 32, true, 0x0400, 0xFFF0, 7);
    spend_frames(10);
    card.select_voice(0);
    card.write8(pc::GF1_REG_VOICE_CONTROL, pc::GF1_VOICE_STOPPED | pc::GF1_VOICE_STOP);
    const uint32_t stopped_at = pc::gf1_voice_state(0).position;

    // Stopped at full volume it outputs a constant level, not a tone.
    std::vector<int16_t> left = left_channel_for(NS_PER_SECOND / 100);
    ASSERT_FALSE(left.empty());
    for (const int16_t sample : left) EXPECT_EQ(sample, left.front());
    EXPECT_EQ(pc::gf1_voice_state(0).position, stopped_at);
    EXPECT_EQ(pc::gf1_voice_state(25).position, WAVE_ADDRESS << 9);

    // At volume 0 it is silent.
    card.write16(pc::GF1_REG_VOLUME, 0);
    left = left_channel_for(NS_PER_SECOND / 100);
    for (const int16_t sample : left) EXPECT_EQ(sample, 0);
}

TEST_F(Gf1Voice, VolumeFollowsTheChipsLogLawAndPan) {
    struct Case {
        uint16_t volume;
        uint8_t pan;
        int16_t left, right;
    };
    // A held byte of 100 (25600 in 16-bit scale).
    const Case cases[] = {{0xFFF0, 0, 25550, 0}, {0xF000, 0, 12800, 0},   {0xF000, 15, 0, 12800},
                          {0x8000, 0, 100, 0},   {0xF000, 7, 7600, 6800}, {0x0000, 0, 0, 0}};
    machine.speaker.keep_samples = true;
    card.start(0xD3);
    card.poke(0x300, 100);
    card.poke(0x301, 100);
    card.select_voice(1);
    card.write_address(pc::GF1_REG_CURRENT_HIGH, 0x300);
    for (const Case& c : cases) {
        card.write16(pc::GF1_REG_VOLUME, c.volume);
        card.write8(pc::GF1_REG_PAN, c.pan);
        pc::gf1_flush_output();
        machine.speaker.samples.clear();
        spend_frames(4);
        pc::gf1_flush_output();
        ASSERT_GE(machine.speaker.samples.size(), 2u);
        EXPECT_EQ(machine.speaker.samples[0], c.left) << std::hex << c.volume << " pan " << +c.pan;
        EXPECT_EQ(machine.speaker.samples[1], c.right) << std::hex << c.volume << " pan " << +c.pan;
    }
}

TEST_F(Gf1Voice, VolumeRampEndsOnItsLimitInTheExpectedNumberOfFrames) {
    struct Case {
        uint16_t from;
        uint8_t rate, ramp_start, ramp_end, control;
        uint32_t frames_still_running, frames_done;  // frames after the start
        uint16_t final_volume;
    };
    const Case cases[] = {
        // 4E2h to the limit DF0h in steps of 63: the 37th step passes it.
        {0x4E20, 0x3F, 0x4E, 0xDF, 0x00, 36, 37, 0xDF0},
        {0xDF80, 0x3F, 0x4E, 0xDF, pc::GF1_RAMP_DOWNWARD, 36, 37, 0x4E0},
        // Steps of 1 every 8 frames: 17 steps, the first within 8 frames.
        {0xF000, 0x41, 0x00, 0xF1, 0x00, 128, 136, 0xF10},
    };
    card.start(0xD3);
    card.select_voice(2);
    for (const Case& c : cases) {
        card.write8(pc::GF1_REG_RAMP_CONTROL, pc::GF1_RAMP_STOPPED | pc::GF1_RAMP_STOP);
        card.write16(pc::GF1_REG_VOLUME, c.from);
        card.write8(pc::GF1_REG_RAMP_RATE, c.rate);
        card.write8(pc::GF1_REG_RAMP_START, c.ramp_start);
        card.write8(pc::GF1_REG_RAMP_END, c.ramp_end);
        // Start the ramp just after a frame boundary, so that frames count
        // from it: wait in small steps until the card has finished a frame.
        card.select_register(pc::GF1_REG_RAMP_CONTROL);
        pc::gf1_flush_output();
        const uint64_t frames_before = machine.speaker.sample_frames;
        while (machine.speaker.sample_frames == frames_before) {
            pc::spend(500);
            pc::gf1_flush_output();
        }
        const uint64_t frame_ns = 20 * NS_PER_SECOND / pc::GF1_FRAME_RATE_NUMERATOR;
        const uint64_t period_start = pc::now_ns();
        pc::outb(card.port(pc::GF1_DATA_HIGH), c.control);

        auto state_after = [&](uint32_t frames) {
            // Time moves to just past the end of that many frames.
            const uint64_t target = period_start + frames * frame_ns + frame_ns / 2;
            pc::spend(target - pc::now_ns());
            return pc::gf1_voice_state(2);
        };
        const pc::Gf1VoiceState running = state_after(c.frames_still_running);
        EXPECT_EQ(running.ramp_control & pc::GF1_RAMP_STOPPED, 0) << std::hex << c.from;
        const pc::Gf1VoiceState done = state_after(c.frames_done);
        EXPECT_EQ(done.ramp_control & pc::GF1_RAMP_STOPPED, pc::GF1_RAMP_STOPPED);
        EXPECT_EQ(done.volume, c.final_volume) << std::hex << c.from;
        EXPECT_EQ(card.read16(pc::GF1_REG_VOLUME | pc::GF1_READ), c.final_volume << 4);
    }
}

}  // namespace
