/*
 * Writes small images with the PNG writer, decodes them again with libpng and compares sizes and
 * pixels, and checks that bad input is refused by a false return.
 */
#include "png/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

// Zero sizes and an empty rgb stand for a file that could not be read.
struct ReadBack {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

ReadBack read_png(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ReadBack result;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return result;
    // The format is set after the header is read, which fills it in from the file, and before
    // PNG_IMAGE_SIZE, which depends on it: RGB gives 3 bytes a pixel.
    image.format = PNG_FORMAT_RGB;
    result.rgb.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr)) return ReadBack{};
    result.width = image.width;
    result.height = image.height;
    return result;
}

std::string temp_path(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

TEST(PngWriterTest, WritesPixelsThatReadBackExactly) {
    std::vector<uint8_t> rgb;
    for (int i = 0; i < 3 * 2 * 3; ++i) rgb.push_back(static_cast<uint8_t>(i * 13));
    const std::string path = temp_path("kelvora_png_writer_test.png");
    ASSERT_TRUE(png_file::write_rgb_png(path, 3, 2, rgb));
    const ReadBack back = read_png(path);
    EXPECT_EQ(back.width, 3u);
    EXPECT_EQ(back.height, 2u);
    EXPECT_EQ(back.rgb, rgb);
    std::remove(path.c_str());
}

TEST(PngWriterTest, DoublesTheRowsOfA200RowFrameOnRequest) {
    std::vector<uint8_t> rgb(320 * 200 * 3, 0);
    // The red byte of column 5 in the last row, 199; doubled, it must appear in rows 398 and 399
    // and not in 397.
    rgb[(199 * 320 + 5) * 3] = 200;
    pc::Frame frame{320, 200, rgb, 0, 0};
    const std::string path = temp_path("kelvora_png_writer_4_by_3.png");
    ASSERT_TRUE(png_file::write_frame_png(path, frame, true));
    const ReadBack back = read_png(path);
    ASSERT_EQ(back.height, 400u);
    EXPECT_EQ(back.rgb[(398 * 320 + 5) * 3], 200);
    EXPECT_EQ(back.rgb[(399 * 320 + 5) * 3], 200);
    EXPECT_EQ(back.rgb[(397 * 320 + 5) * 3], 0);
    std::remove(path.c_str());
}

TEST(PngWriterTest, RefusesMismatchedSizesAndUnwritablePaths) {
    // A 2 x 2 image needs 12 bytes, so 10 is a mismatch.
    std::vector<uint8_t> rgb(10);
    EXPECT_FALSE(png_file::write_rgb_png(temp_path("kelvora_png_bad.png"), 2, 2, rgb));
    std::vector<uint8_t> good(12);
    EXPECT_FALSE(png_file::write_rgb_png("/nonexistent-dir/x.png", 2, 2, good));
}

}  // namespace
