/*
 * Writes a short WAV file through the writer, then reads it back as raw bytes to check each header
 * field and the sample data, and checks that a failed open leaves the writer closed.
 */
#include "wav_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/scratch_directory.h"

namespace {

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    // The top byte is made unsigned before its shift, since a promoted int would take bit 7 into
    // the sign bit.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint16_t>(b[at] | b[at + 1] << 8);
}

TEST(WavWriter, WritesStereo16BitPcmWithSizesFilledInAtClose) {
    // A folder of the test's own: a fixed name in the shared temporary folder
    // could belong to another user.
    const testing_host::ScratchDirectory directory;
    const std::string path = (directory.path() / "wav_writer_test.wav").string();
    {
        wav::WavWriter writer;
        ASSERT_TRUE(writer.open(path, 30870));
        // Three samples make one stereo frame and one sample over, so 0x1234 must not appear in
        // the data and only two frames are counted in all.
        const int16_t first[] = {1, -1, 0x1234};  // the odd trailing sample is dropped
        const int16_t second[] = {-32768, 32767};
        writer.write(first);
        writer.write(second);
        EXPECT_EQ(writer.frames_written(), 2u);
        ASSERT_TRUE(writer.close());
    }
    const std::vector<uint8_t> b = file_bytes(path);
    // A 44-byte header and two frames of 4 bytes.
    ASSERT_EQ(b.size(), 44u + 8u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
    // The RIFF size leaves out the first 8 bytes of the file: 52 - 8 = 44.
    EXPECT_EQ(le32(b, 4), 36u + 8u);
    EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
    EXPECT_EQ(le32(b, 16), 16u);
    EXPECT_EQ(le16(b, 20), 1);  // PCM
    EXPECT_EQ(le16(b, 22), 2);  // stereo
    EXPECT_EQ(le32(b, 24), 30870u);
    EXPECT_EQ(le32(b, 28), 30870u * 4);
    EXPECT_EQ(le16(b, 32), 4);
    EXPECT_EQ(le16(b, 34), 16);
    EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
    EXPECT_EQ(le32(b, 40), 8u);
    const std::vector<uint8_t> data(b.begin() + 44, b.end());
    // Little-endian two's complement: -1 is FF FF, -32768 is 00 80 and 32767 is FF 7F.
    EXPECT_EQ(data, (std::vector<uint8_t>{0x01, 0x00, 0xFF, 0xFF, 0x00, 0x80, 0xFF, 0x7F}));
}

TEST(WavWriter, ReportsAFileItCannotCreate) {
    wav::WavWriter writer;
    EXPECT_FALSE(writer.open(testing::TempDir() + "no/such/folder/x.wav", 44100));
    EXPECT_FALSE(writer.is_open());
}

}  // namespace
