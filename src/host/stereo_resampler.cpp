#include "host/stereo_resampler.h"

namespace host {

void StereoResampler::convert(std::span<const int16_t> interleaved, uint32_t input_rate_hz,
                              std::vector<int16_t>& output) {
    const size_t frames = interleaved.size() / 2;
    if (frames == 0 || input_rate_hz == 0) return;
    // Output sample k lies at input position k * input_rate / output_rate.
    // The phase counts in steps of 1/output_rate of an input sample, with
    // input index -1 being previous_ (the last sample of the earlier chunk).
    const uint64_t step = input_rate_hz;
    const uint64_t scale = output_rate_hz_;
    while (phase_ < frames * scale) {
        const uint64_t index = phase_ / scale;  // between input index-1 and index
        const uint64_t fraction = phase_ % scale;
        for (int channel = 0; channel < 2; ++channel) {
            const int64_t before =
                index == 0 ? previous_[channel] : interleaved[2 * (index - 1) + channel];
            const int64_t after = interleaved[2 * index + channel];
            const int64_t value = before + (after - before) * static_cast<int64_t>(fraction) /
                                               static_cast<int64_t>(scale);
            output.push_back(static_cast<int16_t>(value));
        }
        phase_ += step;
    }
    phase_ -= frames * scale;
    previous_[0] = interleaved[2 * (frames - 1)];
    previous_[1] = interleaved[2 * (frames - 1) + 1];
}

}  // namespace host
