// The emulated screen's picture scaled into the window's pixels: nearest
// neighbour sampled at pixel centres, so that each window pixel shows exactly
// one picture pixel and sampling the window at the centre of a picture
// pixel's area gives that pixel back.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace host {

// Where red, green and blue sit in a 32-bit window pixel.
struct PixelLayout {
    uint8_t red_shift = 16;
    uint8_t green_shift = 8;
    uint8_t blue_shift = 0;
};

// The picture pixel that window pixel `index` of `window_count` shows, of
// `picture_count` along the same axis.
inline int picture_index(int index, int window_count, int picture_count) {
    return static_cast<int>((int64_t{2} * index + 1) * picture_count / (int64_t{2} * window_count));
}

// A run of window rows, [first, end).
struct RowBand {
    int first = 0;
    int end = 0;
};

class PictureScaler {
  public:
    // Scales `rgb` (width x height pixels of red, green, blue) into the
    // view_width x view_height pixels at `pixels`, rows `pitch_pixels` apart.
    // With `rows_to_draw` (one flag a picture row), only the window rows that
    // show a flagged row are drawn. Returns the bands of window rows drawn.
    const std::vector<RowBand>& scale(std::span<const uint8_t> rgb, int width, int height,
                                      uint32_t* pixels, int pitch_pixels, int view_width,
                                      int view_height, PixelLayout layout,
                                      std::span<const uint8_t> rows_to_draw = {});

  private:
    std::vector<RowBand> bands_;
    std::vector<uint16_t> column_runs_;  // window columns that show each picture column
    int run_for_view_width_ = 0;
};

}  // namespace host
