// Writes 8-bit RGB pictures (composed VGA frames) as PNG files.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "pc/host_interfaces.h"

namespace png_file {

// Writes width x height pixels of red, green, blue, rows from the top, to
// path. Returns false (and writes nothing useful) when the sizes disagree or
// the file cannot be written.
bool write_rgb_png(const std::string& path, uint32_t width, uint32_t height,
                   std::span<const uint8_t> rgb);

// A composed frame as it is. When its rows are 200 and to_4_by_3 is set, each
// row is written twice, so the picture has the shape the monitor shows.
bool write_frame_png(const std::string& path, const pc::Frame& frame, bool to_4_by_3 = false);

}  // namespace png_file
