#include "host/stereo_resampler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Chunks of the card's sound at the rates it takes, as the card hands them
// over every 10 ms: the output stays in step with the input's time to one
// sample, however the chunks fall and whatever the rate.
TEST(StereoResampler, OutputKeepsStepWithTheInputsTimeAcrossChunksAndRates) {
    const uint32_t rates_hz[] = {30870, 44100, 19294, 22050};
    host::StereoResampler resampler(44100);
    std::vector<int16_t> output;
    double seconds = 0;
    for (const uint32_t rate_hz : rates_hz) {
        for (int chunk = 0; chunk < 1000; ++chunk) {  // ten seconds
            const uint32_t frames = rate_hz / 100 + (chunk % 3 == 0 ? 1 : 0);
            const std::vector<int16_t> input(2 * size_t{frames}, 1000);
            resampler.convert(input, rate_hz, output);
            seconds += double(frames) / rate_hz;
            ASSERT_NEAR(double(output.size() / 2), seconds * 44100, 1.0)
                << rate_hz << " chunk " << chunk;
        }
    }
    // A level held by the input is held by the output, once the output is past
    // the silence before the input began (its first input step).
    for (size_t i = 4; i < output.size(); ++i) ASSERT_EQ(output[i], 1000) << i;
}

TEST(StereoResampler, InterpolatesEachChannelOnItsOwnBetweenInputSamples) {
    host::StereoResampler resampler(40);
    const std::vector<int16_t> input = {0, 100, 400, -100, 800, -300};  // three frames at 20 Hz
    std::vector<int16_t> output;
    resampler.convert(input, 20, output);
    // Output frame k lies at input position (k / 2) - 1, from the silence
    // before the first input frame on.
    const std::vector<int16_t> expected = {0, 0, 0, 50, 0, 100, 200, 0, 400, -100, 600, -200};
    EXPECT_EQ(output, expected);
}

}  // namespace
