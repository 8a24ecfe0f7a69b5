// A WAV file of stereo 16-bit PCM, written as the samples come.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

namespace wav {

// Streams interleaved stereo 16-bit samples to a canonical 44-byte-header WAV
// file (little-endian). The header's sizes are filled in by `close`, which the
// destructor calls too.
class WavWriter {
  public:
    WavWriter() = default;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    ~WavWriter();

    // Creates (or truncates) the file at rate_hz; false when it cannot.
    bool open(const std::string& path, uint32_t rate_hz);
    // Appends samples, left then right; an odd trailing sample is dropped.
    void write(std::span<const int16_t> interleaved_stereo);
    // Completes the header and closes; false when any write failed.
    bool close();

    bool is_open() const { return file_ != nullptr; }
    uint64_t frames_written() const { return frames_; }

  private:
    std::FILE* file_ = nullptr;
    uint64_t frames_ = 0;
    bool failed_ = false;
};

// Writes a whole file at once; false when it cannot.
bool write_wav_file(const std::string& path, std::span<const int16_t> interleaved_stereo,
                    uint32_t rate_hz);

}  // namespace wav
