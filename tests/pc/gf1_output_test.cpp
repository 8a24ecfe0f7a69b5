#include <gtest/gtest.h>

#include <cstdint>

#include "pc/clock.h"
#include "pc/gf1.h"
#include "pc/ports.h"
#include "support/gf1_ports.h"
#include "support/scripted_host.h"

namespace {

using testing_host::Gf1Ports;

constexpr uint64_t NS_PER_SECOND = 1'000'000'000;

TEST(Gf1Output, RateFollowsTheActiveVoiceCount) {
    struct Case {
        uint8_t active_voices_value;
        uint32_t rate_hz;
    };
    const Case cases[] = {{0xCD, 44100},
                          {0xD3, 30870},
                          {0xDF, 19294},
                          {0xDB, 22050},
                          {0xC5, 44100}};  // fewer than 14 voices count as 14
    testing_host::ScriptedPc machine;
    EXPECT_EQ(pc::gf1_output_rate_hz(), 44100u);
    const Gf1Ports card;
    for (const Case& c : cases) {
        card.write8(pc::GF1_REG_ACTIVE_VOICES, c.active_voices_value);
        EXPECT_EQ(pc::gf1_output_rate_hz(), c.rate_hz) << std::hex << +c.active_voices_value;
        pc::spend(NS_PER_SECOND / 10);
        EXPECT_EQ(machine.speaker.last_rate_hz, c.rate_hz);
    }
}

TEST(Gf1Output, SoundFlowsFromPowerOnInChunksWhateverTheGates) {
    testing_host::ScriptedPc machine;
    // Held in reset at power-on: silence, but the speaker is fed.
    pc::spend(NS_PER_SECOND);
    EXPECT_NEAR(static_cast<double>(machine.speaker.sample_frames), 44100.0, 441.0);
    EXPECT_EQ(machine.speaker.last_rate_hz, 44100u);

    const Gf1Ports card;
    card.start(0xD3);
    pc::gf1_flush_output();
    const uint64_t frames_at_start = machine.speaker.sample_frames;
    const uint64_t start_ns = pc::now_ns();
    pc::outb(card.port(pc::GF1_MIX_CONTROL), pc::GF1_MIX_LINE_IN_OFF | pc::GF1_MIX_LINE_OUT_OFF);
    pc::spend(NS_PER_SECOND - (pc::now_ns() - start_ns));
    pc::gf1_flush_output();
    // Exactly one second's frames at 30870 Hz, counted from the rate change.
    EXPECT_NEAR(static_cast<double>(machine.speaker.sample_frames - frames_at_start), 30870.0, 1.0);
}

// A held loud level: a stopped voice at full volume on a byte of 100, as the
// chip puts it out ahead of the line output's coupling.
class Gf1Lazy : public ::testing::Test {
  protected:
    void SetUp() override {
        pc::set_gf1_line_out_coupled(false);
        machine.speaker.keep_samples = true;
        card.poke(0x400, 100);
        card.poke(0x401, 100);
        card.select_voice(0);
        card.write_address(pc::GF1_REG_CURRENT_HIGH, 0x400);
        card.write8(pc::GF1_REG_PAN, 0);
        card.write8(pc::GF1_REG_RESET, pc::GF1_RESET_RUN);
        // The rate change is the time origin of the frames that follow.
        card.write8(pc::GF1_REG_ACTIVE_VOICES, 0xCD);
        card.select_register(pc::GF1_REG_ACTIVE_VOICES);
        rate_start_ns = pc::now_ns();
        pc::outb(card.port(pc::GF1_DATA_HIGH), 0xD3);
        machine.speaker.samples.clear();
    }
    // The index (from the rate change) of the frame that a write at time_ns
    // first changes: the frames that have ended by then are already played.
    uint64_t frame_at(uint64_t time_ns) const {
        return (time_ns - rate_start_ns) * pc::GF1_FRAME_RATE_NUMERATOR / (20 * NS_PER_SECOND);
    }
    // The first instant at or after time_ns at which a frame ends.
    uint64_t frame_end_after(uint64_t time_ns) const {
        const uint64_t per_frame = 20 * NS_PER_SECOND;
        const uint64_t scaled = (time_ns - rate_start_ns) * pc::GF1_FRAME_RATE_NUMERATOR;
        return rate_start_ns + (scaled + per_frame - 1) / per_frame * per_frame /
                                   pc::GF1_FRAME_RATE_NUMERATOR;
    }
    size_t first_nonzero_left() const {
        const auto& samples = machine.speaker.samples;
        for (size_t i = 0; i < samples.size(); i += 2) {
            if (samples[i] != 0) return i / 2;
        }
        return samples.size() / 2;
    }

    testing_host::ScriptedPc machine;
    Gf1Ports card;
    uint64_t rate_start_ns = 0;
};

TEST_F(Gf1Lazy, WriteMidStreamLandsOnItsFrame) {
    const uint64_t delays_ns[] = {0, 16'000, 32'393, 32'394, 1'000'000, 12'345'678};
    for (const uint64_t delay_ns : delays_ns) {
        SetUp();
        card.write16(pc::GF1_REG_VOLUME, 0xFFF0);
        card.write8(pc::GF1_REG_RESET, pc::GF1_RESET_RUN);  // DAC off
        card.select_register(pc::GF1_REG_RESET);
        pc::spend(delay_ns);
        const uint64_t write_ns = pc::now_ns();
        pc::outb(card.port(pc::GF1_DATA_HIGH), pc::GF1_RESET_RUN | pc::GF1_RESET_DAC_ENABLE);
        pc::spend(NS_PER_SECOND / 50);
        pc::gf1_flush_output();
        ASSERT_EQ(first_nonzero_left(), frame_at(write_ns)) << "delay " << delay_ns;
        EXPECT_EQ(machine.speaker.samples[2 * frame_at(write_ns)], 25550);
        EXPECT_EQ(machine.speaker.samples.back(), 0);  // right channel, pan full left
    }
}

// Bytes no voice reads may be stored without rendering first; a byte a voice
// blends lands on the frame of its write, also after the voice was moved onto
// it while such stores were pending.
TEST_F(Gf1Lazy, DramWriteLandsOnItsFrameBesideStoresNoVoiceHears) {
    for (const uint32_t heard_address : {0x400u, 0x800u}) {
        SetUp();
        card.write8(pc::GF1_REG_RESET, pc::GF1_RESET_RUN | pc::GF1_RESET_DAC_ENABLE);
        card.write16(pc::GF1_REG_VOLUME, 0xFFF0);
        for (uint32_t i = 0; i < 100; ++i) card.poke(0x20000 + i, 7);
        const int16_t level_before = heard_address == 0x400 ? 25550 : 0;
        // Right after a frame ends and is rendered: a store no voice hears,
        // then the move, with no frame ending between them to render.
        pc::spend(frame_end_after(pc::now_ns()) + 1 - pc::now_ns());
        pc::gf1_flush_output();
        card.poke(0x30000, 7);
        if (heard_address != 0x400) card.write_address(pc::GF1_REG_CURRENT_HIGH, heard_address);
        for (uint32_t i = 100; i < 200; ++i) card.poke(0x20000 + i, 7);
        card.set_dram_address(heard_address);
        const uint64_t write_ns = pc::now_ns();
        pc::outb(card.port(pc::GF1_DRAM_DATA), 50);
        pc::spend(NS_PER_SECOND / 50);
        pc::gf1_flush_output();
        const uint64_t frame = frame_at(write_ns);
        ASSERT_GT(machine.speaker.samples.size(), 2 * frame);
        EXPECT_EQ(machine.speaker.samples[2 * (frame - 1)], level_before) << heard_address;
        EXPECT_EQ(machine.speaker.samples[2 * frame], 12775) << heard_address;
    }
}

TEST_F(Gf1Lazy, MutedLineOutGivesZerosAndTheChipKeepsRunning) {
    card.write8(pc::GF1_REG_RESET, pc::GF1_RESET_RUN | pc::GF1_RESET_DAC_ENABLE);
    card.write16(pc::GF1_REG_VOLUME, 0xFFF0);
    pc::outb(card.port(pc::GF1_MIX_CONTROL), pc::GF1_MIX_LINE_IN_OFF | pc::GF1_MIX_LINE_OUT_OFF);
    machine.speaker.samples.clear();
    // A ramp that runs while the output is muted.
    card.write8(pc::GF1_REG_RAMP_START, 0x40);
    card.write8(pc::GF1_REG_RAMP_RATE, 0x3F);
    card.write8(pc::GF1_REG_RAMP_CONTROL, pc::GF1_RAMP_DOWNWARD);
    pc::spend(NS_PER_SECOND / 20);
    pc::gf1_flush_output();
    ASSERT_GT(machine.speaker.samples.size(), 2000u);
    for (const int16_t sample : machine.speaker.samples) ASSERT_EQ(sample, 0);
    EXPECT_EQ(pc::gf1_voice_state(0).volume, 0x400);

    pc::outb(card.port(pc::GF1_MIX_CONTROL), pc::GF1_MIX_LINE_IN_OFF);
    machine.speaker.samples.clear();
    pc::spend(NS_PER_SECOND / 100);
    pc::gf1_flush_output();
    ASSERT_FALSE(machine.speaker.samples.empty());
    EXPECT_EQ(machine.speaker.samples.front(), 25600 >> 12);  // volume 400h: 2^-12
}

}  // namespace
