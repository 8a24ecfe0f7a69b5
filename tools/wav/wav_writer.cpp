/*
 * Streams stereo 16-bit samples to disk behind a header whose two sizes are known only at the end.
 * Opening writes that header for zero data, each write appends samples and counts frames, and
 * closing seeks back to patch both sizes. A failed write sets a flag that lasts until another file
 * is opened and decides what closing returns.
 */
#include "wav_writer.h"

#include <algorithm>
#include <array>
#include <limits>

namespace wav {
namespace {

constexpr uint16_t CHANNELS = 2;
constexpr uint16_t BITS_PER_SAMPLE = 16;
constexpr uint16_t BYTES_PER_FRAME = CHANNELS * BITS_PER_SAMPLE / 8;
constexpr uint16_t FORMAT_PCM = 1;
constexpr uint32_t FORMAT_CHUNK_BYTES = 16;
constexpr uint32_t HEADER_BYTES = 44;
// Byte offsets of the two sizes that are known only at the end.
constexpr long RIFF_SIZE_OFFSET = 4;
constexpr long DATA_SIZE_OFFSET = 40;
// Leaves room for the header, so the RIFF size, 36 more than the data size, still fits in 32 bits.
constexpr uint32_t MAX_DATA_BYTES = std::numeric_limits<uint32_t>::max() - HEADER_BYTES;
constexpr size_t SAMPLES_PER_BLOCK = 4096;

// Shifting out single bytes gives little-endian output whatever the host's byte order.
void put_16(uint8_t* out, uint16_t value) {
    out[0] = static_cast<uint8_t>(value);
    out[1] = static_cast<uint8_t>(value >> 8);
}
void put_32(uint8_t* out, uint32_t value) {
    put_16(out, static_cast<uint16_t>(value));
    put_16(out + 2, static_cast<uint16_t>(value >> 16));
}

std::array<uint8_t, HEADER_BYTES> header_for(uint32_t rate_hz, uint32_t data_bytes) {
    std::array<uint8_t, HEADER_BYTES> header{'R', 'I', 'F', 'F', 0,   0,   0,   0,
                                             'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    // The RIFF size leaves out its own first 8 bytes: 176400 data bytes, one second at 44100 Hz,
    // give 176436.
    put_32(&header[4], HEADER_BYTES - 8 + data_bytes);
    put_32(&header[16], FORMAT_CHUNK_BYTES);
    put_16(&header[20], FORMAT_PCM);
    put_16(&header[22], CHANNELS);
    put_32(&header[24], rate_hz);
    put_32(&header[28], rate_hz * BYTES_PER_FRAME);
    put_16(&header[32], BYTES_PER_FRAME);
    put_16(&header[34], BITS_PER_SAMPLE);
    std::copy_n("data", 4, &header[36]);
    put_32(&header[40], data_bytes);
    return header;
}

}  // namespace

WavWriter::~WavWriter() { close(); }

bool WavWriter::open(const std::string& path, uint32_t rate_hz) {
    // Completes a file still open from earlier, so one writer can produce several in turn.
    close();
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) return false;
    frames_ = 0;
    failed_ = false;
    const auto header = header_for(rate_hz, 0);
    // When this fails the file stays open until close or the destructor runs.
    failed_ = std::fwrite(header.data(), 1, header.size(), file_) != header.size();
    return !failed_;
}

void WavWriter::write(std::span<const int16_t> interleaved_stereo) {
    if (file_ == nullptr) return;
    // Clearing the low bit keeps whole frames: 7 samples become 6, or 3 frames.
    const size_t samples = interleaved_stereo.size() & ~size_t{1};
    std::array<uint8_t, 2 * SAMPLES_PER_BLOCK> bytes;
    for (size_t first = 0; first < samples; first += SAMPLES_PER_BLOCK) {
        const size_t count = std::min(SAMPLES_PER_BLOCK, samples - first);
        for (size_t i = 0; i < count; ++i) {
            put_16(&bytes[2 * i], static_cast<uint16_t>(interleaved_stereo[first + i]));
        }
        // A short write is only recorded here; the loop goes on and close reports it.
        if (std::fwrite(bytes.data(), 1, 2 * count, file_) != 2 * count) failed_ = true;
    }
    frames_ += samples / 2;
}

bool WavWriter::close() {
    // A repeated close, such as the destructor's, touches nothing and returns the same result.
    if (file_ == nullptr) return !failed_;
    // The minimum is taken in 64 bits before narrowing, so a huge count is capped rather than
    // wrapped.
    const uint32_t data_bytes =
        static_cast<uint32_t>(std::min<uint64_t>(frames_ * BYTES_PER_FRAME, MAX_DATA_BYTES));
    std::array<uint8_t, 4> size;
    put_32(size.data(), HEADER_BYTES - 8 + data_bytes);
    if (std::fseek(file_, RIFF_SIZE_OFFSET, SEEK_SET) != 0 ||
        std::fwrite(size.data(), 1, 4, file_) != 4) {
        failed_ = true;
    }
    put_32(size.data(), data_bytes);
    if (std::fseek(file_, DATA_SIZE_OFFSET, SEEK_SET) != 0 ||
        std::fwrite(size.data(), 1, 4, file_) != 4) {
        failed_ = true;
    }
    // fclose writes out what is still buffered, so its failure counts too.
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
}

bool write_wav_file(const std::string& path, std::span<const int16_t> interleaved_stereo,
                    uint32_t rate_hz) {
    WavWriter writer;
    if (!writer.open(path, rate_hz)) return false;
    writer.write(interleaved_stereo);
    return writer.close();
}

}  // namespace wav
