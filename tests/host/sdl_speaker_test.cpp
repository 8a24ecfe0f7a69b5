#include "host/sdl_speaker.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/sdl_video.h"
#include "host/stop_signals.h"

namespace {

// Ten milliseconds of a quiet square wave at rate_hz.
std::vector<int16_t> ten_ms(uint32_t rate_hz) {
    std::vector<int16_t> samples(rate_hz / 100 * 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = (i / 40) % 2 ? 1000 : -1000;
    return samples;
}

class SdlSpeakerTest : public testing::Test {
  protected:
    static void use_audio_driver(const char* driver) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", driver, 1);
    }
    void SetUp() override { ASSERT_TRUE(video.started()) << video.error(); }
    host::SdlVideo video;
};

class DeviceSpeakerTest : public SdlSpeakerTest {
  protected:
    static void SetUpTestSuite() { use_audio_driver("dummy"); }
};

class SilentSpeakerTest : public SdlSpeakerTest {
  protected:
    static void SetUpTestSuite() { use_audio_driver("no-such-driver"); }
};

TEST_F(DeviceSpeakerTest, KeepsTheRunItsLeadAheadAndWaitsInTheWaitingTask) {
    host::SdlSpeaker speaker;
    int waits = 0;
    uint32_t longest_wait_ms = 0;
    speaker.set_waiting_task([&](uint32_t longest_ms) {
        ++waits;
        longest_wait_ms = std::max(longest_wait_ms, longest_ms);
        SDL_Delay(longest_ms);
    });
    uint64_t heard_before = 0;
    const auto start = std::chrono::steady_clock::now();
    constexpr int CALLS = 60;  // 600 ms of sound
    for (int call = 1; call <= CALLS; ++call) {
        speaker.play(ten_ms(44100), 44100);
        EXPECT_EQ(speaker.handed_ns(), call * 10'000'000ull);
        EXPECT_LE(speaker.ready_ns(), speaker.lead_ns());
        const uint64_t heard = speaker.heard_ns();
        EXPECT_GE(heard, heard_before);
        EXPECT_LE(heard, speaker.handed_ns());
        heard_before = heard;
    }
    EXPECT_FALSE(speaker.silent());
    // The lead (250 ms and the device's buffer of 46 ms) goes through at
    // once; the rest waits for the device to take it, a buffer at a time
    // (the first at once, and the run refills 50 ms at a time), in waits of
    // at most 20 ms.
    const auto held_back = std::chrono::nanoseconds(CALLS * 10'000'000ll -
                                                    static_cast<int64_t>(speaker.lead_ns())) -
                           std::chrono::milliseconds(100);
    EXPECT_GE(std::chrono::steady_clock::now() - start, held_back);
    EXPECT_GE(waits, 1);
    EXPECT_LE(longest_wait_ms, 20u);
    // At the end, everything handed over is heard.
    speaker.finish();
    EXPECT_EQ(speaker.heard_ns(), speaker.handed_ns());
}

TEST_F(DeviceSpeakerTest, FollowsTheCardsRateAcrossAChange) {
    host::SdlSpeaker speaker;
    speaker.play(ten_ms(44100), 44100);
    speaker.play(ten_ms(19293), 19293);  // 192 frames: 9.951... ms
    speaker.play({}, 19293);
    speaker.play(ten_ms(44100), 44100);
    EXPECT_EQ(speaker.handed_ns(), 10'000'000ull + 192ull * 1'000'000'000 / 19293 + 10'000'000);
    EXPECT_LE(speaker.ready_ns(), speaker.lead_ns());
}

TEST_F(DeviceSpeakerTest, AStopSignalEndsAWait) {
    host::install_stop_signal_handlers();
    host::SdlSpeaker speaker;
    speaker.play(ten_ms(44100), 44100);
    std::raise(SIGTERM);
    try {
        speaker.play(ten_ms(44100), 44100);
        ADD_FAILURE() << "SIGTERM did not stop the run";
    } catch (const pc::HostStop& stop) {
        EXPECT_EQ(stop.exit_status, 143);
    }
}

TEST_F(SilentSpeakerTest, WithoutADeviceSaysSoOnceAndKeepsTheWallClocksPace) {
    host::SdlSpeaker speaker;
    testing::internal::CaptureStderr();
    for (int call = 1; call <= 10; ++call) {
        speaker.play(ten_ms(44100), 44100);
        EXPECT_LE(speaker.ready_ns(), speaker.lead_ns());
        EXPECT_LE(speaker.heard_ns(), speaker.handed_ns());
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(speaker.silent());
    EXPECT_EQ(said.find("kelvora: no audio device"), 0u) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
}

// Frames from the device's position to the speakers, by driver and server,
// on either side of each of PipeWire's limits: its pulse server's sink share
// (at most 8192 frames) and graph cycle (at most 2048 frames), and the
// lateness of PulseAudio's callbacks (25 ms), counted only where the buffer
// is longer than twice that.
TEST(SpeakerLatency, CountsEachDriversOwnLatency) {
    struct Case {
        const char* driver;
        const char* pulse_server;
        uint32_t buffer_frames;
        uint32_t latency_frames;
    };
    const char* pipewire_pulse = "PulseAudio (on PipeWire 0.3.65)";
    const Case cases[] = {
        // Sink share (2048 - 2 * 512) / 2 = 512, cycle 512.
        {"pulseaudio", pipewire_pulse, 2048, 2048 - 512 + 256},
        // Sink share (16384 - 2 * 882) / 2 = 7310, cycle 2048.
        {"pulseaudio", pipewire_pulse, 16384, 16384 - 7310 + 1024},
        // Sink share (20000 - 2 * 882) / 2 = 9118, held to 8192.
        {"pulseaudio", pipewire_pulse, 20000, 20000 - 8192 + 1024},
        {"pulseaudio", "pulseaudio", 16384, 16384 - 1102},
        {"pulseaudio", "pulseaudio", 2205, 2205 - 1102},
        {"pulseaudio", "pulseaudio", 2204, 2204},
        {"pulseaudio", "", 16384, 16384 - 1102},
        {"pipewire", "", 2048, 2048},
        {"alsa", "", 2048, 2048},
        {"dummy", "", 2048, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.driver) + " " + c.pulse_server + " " +
                     std::to_string(c.buffer_frames));
        EXPECT_EQ(host::SdlSpeaker::device_latency_frames(c.driver, c.pulse_server,
                                                          c.buffer_frames, 44100),
                  c.latency_frames);
    }
}

}  // namespace
