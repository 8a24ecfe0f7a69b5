// Converts a stream of stereo 16-bit chunks whose rate may change from chunk
// to chunk into one fixed output rate, by linear interpolation, so that a
// WAV file or an audio device keeps one rate and stays in step with virtual
// time: however many chunks, its length follows the input's to one sample.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace host {

class StereoResampler {
  public:
    explicit StereoResampler(uint32_t output_rate_hz) : output_rate_hz_(output_rate_hz) {}

    // Appends the chunk's samples (left, right, ...) at input_rate_hz to
    // `output`, converted.
    void convert(std::span<const int16_t> interleaved, uint32_t input_rate_hz,
                 std::vector<int16_t>& output);

  private:
    uint32_t output_rate_hz_;
    // Position of the next output sample between previous_ and the chunk's
    // first input sample, in units of 1/output_rate_hz_ of an input step.
    uint64_t phase_ = 0;
    int16_t previous_[2] = {0, 0};
};

}  // namespace host
