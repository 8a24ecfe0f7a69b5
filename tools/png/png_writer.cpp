/*
 * Checks a packed RGB buffer against its stated dimensions and hands it to libpng as row pointers,
 * without copying pixels. Frames take the same path, after their rows are doubled if that is asked
 * for and there are 200 of them. A size mismatch returns false before the file is opened, so an
 * existing file keeps its contents.
 */
#include "png/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

namespace png_file {
namespace {

constexpr uint32_t RGB_BYTES = 3;

struct FileCloser {
    std::FILE* file;
    ~FileCloser() {
        if (file != nullptr) std::fclose(file);
    }
};

}  // namespace

bool write_rgb_png(const std::string& path, uint32_t width, uint32_t height,
                   std::span<const uint8_t> rgb) {
    // The cast makes the product a size_t rather than a 32-bit value. For example, 320 x 200 needs
    // exactly 192000 bytes.
    if (width == 0 || height == 0 ||
        rgb.size() != static_cast<size_t>(width) * height * RGB_BYTES) {
        return false;
    }
    FileCloser closer{std::fopen(path.c_str(), "wb")};
    if (closer.file == nullptr) return false;

    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    std::vector<png_bytep> rows(height);
    for (uint32_t y = 0; y < height; ++y) {
        // libpng takes non-const row pointers, though writing only reads the pixels.
        rows[y] = const_cast<png_bytep>(rgb.data() + static_cast<size_t>(y) * width * RGB_BYTES);
    }
    // libpng reports errors by longjmp; nothing with a destructor is created
    // between here and the end of the writing.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, closer.file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Flushing here lets a late failure, such as a full disk, reach the caller; the closer runs
    // after the result is set.
    return std::fflush(closer.file) == 0;
}

bool write_frame_png(const std::string& path, const pc::Frame& frame, bool to_4_by_3) {
    if (!to_4_by_3 || frame.height != 200) {
        return write_rgb_png(path, frame.width, frame.height, frame.rgb);
    }
    const size_t row_bytes = static_cast<size_t>(frame.width) * RGB_BYTES;
    // Must come before the loop, because subspan past the end is undefined.
    if (frame.rgb.size() != row_bytes * frame.height) return false;
    std::vector<uint8_t> doubled;
    doubled.reserve(frame.rgb.size() * 2);
    for (uint32_t y = 0; y < frame.height; ++y) {
        const auto row = frame.rgb.subspan(y * row_bytes, row_bytes);
        // Source row 5 becomes rows 10 and 11 of 400.
        doubled.insert(doubled.end(), row.begin(), row.end());
        doubled.insert(doubled.end(), row.begin(), row.end());
    }
    return write_rgb_png(path, frame.width, frame.height * 2u, doubled);
}

}  // namespace png_file
