// The whole presentation headless on the generated assets, from the prompt to
// the return to DOS, against the asset maker's cue schedule.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "capture_runner/capture.h"
#include "composition.h"
#include "pc/bios.h"
#include "pc/low_memory.h"
#include "pc/pit.h"
#include "player/timer_interrupt.h"
#include "support/scratch_directory.h"

namespace {

using capture::CaptureResult;
using capture::TimelineEvent;

constexpr double NS_PER_SECOND = 1e9;
// Cues are looked for every 10 ms of virtual time; one module tick is 20 ms.
constexpr double CUE_TOLERANCE_S = 0.02 + 0.01;
constexpr double FRAME_S = 1 / 70.086;

// The i-th event of a kind, in seconds.
double seconds_of(const std::vector<TimelineEvent>& events, size_t i) {
    return static_cast<double>(events.at(i).time_ns) / NS_PER_SECOND;
}

std::vector<TimelineEvent> events_of(const CaptureResult& result, TimelineEvent::Kind kind) {
    std::vector<TimelineEvent> found;
    for (const TimelineEvent& event : result.timeline) {
        if (event.kind == kind) found.push_back(event);
    }
    return found;
}

// One run, checked as a whole: it takes a few seconds, under the sanitizers
// a minute.
TEST(WholeRun, PlaysEveryScenesOnItsCuesAndEndsThroughDos) {
    testing_host::ScratchDirectory directory;
    for (const char* name : {"KELVORA.MOD", "KELVORA.DAT"}) {
        std::filesystem::copy_file(std::filesystem::path(KELVORA_ASSET_DIR) / name,
                                   directory.path() / name);
    }
    capture::CaptureOptions options;
    options.keys = "x9\r5";
    const CaptureResult result = capture::run_capture(options);

    // The end: DOS took over from text mode with an empty screen, the music
    // stopped and the machine's timer and vector back as they were.
    EXPECT_EQ(result.ending, CaptureResult::Ending::program_ended);
    EXPECT_TRUE(result.console_text.empty());
    EXPECT_EQ(pc::pit_divisor(), pc::PIT_DEFAULT_DIVISOR);
    EXPECT_EQ(pc::read_interrupt_vector(8), pc::bios::TIMER_HANDLER_ADDRESS);
    EXPECT_GT(result.peak_amplitude, 1000);

    const auto divisors = events_of(result, TimelineEvent::Kind::timer_divisor);
    ASSERT_EQ(divisors.size(), 2u);
    EXPECT_EQ(divisors[0].value, player::PIT_DIVISOR);
    EXPECT_EQ(divisors[1].value, pc::PIT_DEFAULT_DIVISOR);
    const double playback_start_s = seconds_of(divisors, 0);

    // Every cue once, in order, when the schedule says.
    const auto cues = events_of(result, TimelineEvent::Kind::cue);
    ASSERT_EQ(cues.size(), asset_maker::CUE_SCHEDULE.size());
    for (size_t i = 0; i < cues.size(); ++i) {
        const asset_maker::CueMark& mark = asset_maker::CUE_SCHEDULE[i];
        EXPECT_EQ(cues[i].value, mark.cue);
        EXPECT_NEAR(seconds_of(cues, i) - playback_start_s, mark.intended_s, CUE_TOLERANCE_S)
            << "cue " << int{mark.cue};
    }
    const auto cue_s = [&](uint8_t cue) { return seconds_of(cues, cue - 1); };

    // The scenes that set their own modes start a fixed time after the cue
    // that ends the scene before, which they could not if any wait had
    // missed its cue: the particle scene after the second picture's 66-frame
    // flash on cue 13, the cube scene after the particles' 65-frame fade on
    // cue 17, the tunnel at once when cue 19 ends the balls (and not by the
    // cube or ball scene's own frame limits).
    const auto modes = events_of(result, TimelineEvent::Kind::graphics_mode);
    ASSERT_EQ(modes.size(), 4u);
    EXPECT_LT(seconds_of(modes, 0), playback_start_s);
    EXPECT_NEAR(seconds_of(modes, 1) - cue_s(13), 66 * FRAME_S, 2 * FRAME_S);
    EXPECT_NEAR(seconds_of(modes, 2) - cue_s(17), 65 * FRAME_S, 2 * FRAME_S);
    EXPECT_NEAR(seconds_of(modes, 3) - cue_s(19), 0, 2 * FRAME_S);

    // The run ends on cue 22, after the closing logo: the music stops as the
    // cue comes, then text mode returns.
    EXPECT_GE(seconds_of(divisors, 1), cue_s(22));
    EXPECT_NEAR(seconds_of(divisors, 1), cue_s(22), CUE_TOLERANCE_S);
    const auto text_modes = events_of(result, TimelineEvent::Kind::text_mode);
    ASSERT_FALSE(text_modes.empty());
    EXPECT_NEAR(seconds_of(text_modes, text_modes.size() - 1), cue_s(22), CUE_TOLERANCE_S);
    EXPECT_GT(seconds_of(text_modes, text_modes.size() - 1), cue_s(21));
}

// Without the data file the program fails soon after the music started: the
// runner still sees the player start and stop, and shows and writes the
// program's message as it appears on the screen.
TEST(WholeRun, WithoutTheDataFileShowsTheProgramsMessageAndThePlayersStartAndStop) {
    testing_host::ScratchDirectory directory;
    std::filesystem::copy_file(std::filesystem::path(KELVORA_ASSET_DIR) / "KELVORA.MOD",
                               directory.path() / "KELVORA.MOD");
    capture::CaptureOptions options;
    options.output_directory = directory.path() / "out";
    std::filesystem::create_directory(options.output_directory);
    const CaptureResult result = capture::run_capture(options);

    EXPECT_EQ(result.ending, CaptureResult::Ending::program_ended);
    const std::string screen = "\nB\u00c6D Or MiZZinG KeLvOrA.DaT ! DoZERRoRCoDe: 2";
    EXPECT_EQ(capture::text_screen_utf8(result), screen);
    std::ifstream file(options.output_directory / "text_screen.txt", std::ios::binary);
    std::stringstream written;
    written << file.rdbuf();
    EXPECT_EQ(written.str(), screen);

    const auto divisors = events_of(result, TimelineEvent::Kind::timer_divisor);
    ASSERT_EQ(divisors.size(), 2u);
    EXPECT_EQ(divisors[0].value, player::PIT_DIVISOR);
    EXPECT_EQ(divisors[1].value, pc::PIT_DEFAULT_DIVISOR);
    EXPECT_LE(divisors[0].time_ns, divisors[1].time_ns);
    const auto text_modes = events_of(result, TimelineEvent::Kind::text_mode);
    ASSERT_FALSE(text_modes.empty());
    EXPECT_GE(text_modes.back().time_ns, divisors[1].time_ns);
    EXPECT_TRUE(std::filesystem::exists(options.output_directory / "timeline.txt"));
}

}  // namespace
