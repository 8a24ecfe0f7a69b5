// The whole presentation headless on the generated assets, from the prompt to
// the return to DOS, against the asset maker's cue schedule.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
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

class WholeRun : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"KELVORA.MOD", "KELVORA.DAT"}) {
            std::filesystem::copy_file(std::filesystem::path(KELVORA_ASSET_DIR) / name,
                                       directory.path() / name);
        }
        capture::CaptureOptions options;
        options.keys = "x9\r5";
        result = capture::run_capture(options);
    }

    std::vector<TimelineEvent> events_of(TimelineEvent::Kind kind) const {
        std::vector<TimelineEvent> found;
        for (const TimelineEvent& event : result.timeline) {
            if (event.kind == kind) found.push_back(event);
        }
        return found;
    }

    testing_host::ScratchDirectory directory;
    CaptureResult result;
};

TEST_F(WholeRun, EndsThroughDosWithTheMachineRestored) {
    EXPECT_EQ(result.ending, CaptureResult::Ending::program_ended);
    EXPECT_TRUE(result.console_text.empty());
    const std::vector<TimelineEvent> text_modes = events_of(TimelineEvent::Kind::text_mode);
    const std::vector<TimelineEvent> graphics_modes = events_of(TimelineEvent::Kind::graphics_mode);
    ASSERT_FALSE(text_modes.empty());
    ASSERT_FALSE(graphics_modes.empty());
    EXPECT_GT(text_modes.back().time_ns, graphics_modes.back().time_ns);
    EXPECT_EQ(pc::pit_divisor(), pc::PIT_DEFAULT_DIVISOR);
    EXPECT_EQ(pc::read_interrupt_vector(8), pc::bios::TIMER_HANDLER_ADDRESS);
    EXPECT_GT(result.peak_amplitude, 1000);

    const std::vector<TimelineEvent> divisors = events_of(TimelineEvent::Kind::timer_divisor);
    ASSERT_EQ(divisors.size(), 2u);
    EXPECT_EQ(divisors[0].value, player::PIT_DIVISOR);
    EXPECT_EQ(divisors[1].value, pc::PIT_DEFAULT_DIVISOR);
}

TEST_F(WholeRun, CuesComeInOrderAtTheScheduledTimes) {
    const std::vector<TimelineEvent> divisors = events_of(TimelineEvent::Kind::timer_divisor);
    ASSERT_FALSE(divisors.empty());
    const double playback_start_s = divisors[0].time_ns / NS_PER_SECOND;

    const std::vector<TimelineEvent> cues = events_of(TimelineEvent::Kind::cue);
    ASSERT_EQ(cues.size(), asset_maker::CUE_SCHEDULE.size());
    for (size_t i = 0; i < cues.size(); ++i) {
        const asset_maker::CueMark& mark = asset_maker::CUE_SCHEDULE[i];
        EXPECT_EQ(cues[i].value, mark.cue);
        const double seen_s = cues[i].time_ns / NS_PER_SECOND - playback_start_s;
        EXPECT_NEAR(seen_s, mark.intended_s, CUE_TOLERANCE_S) << "cue " << int{mark.cue};
    }
}

}  // namespace
