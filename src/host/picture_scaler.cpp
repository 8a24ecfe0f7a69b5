/*
 * Scales by repetition instead of computing a source position for each pixel. The columns are
 * worked out once as run lengths and kept between calls while both widths stay the same; each
 * picture row is then expanded once and copied to the other window rows that show it. The returned
 * bands live in the scaler and are overwritten by the next call.
 */
#include "host/picture_scaler.h"

#include <algorithm>

namespace host {

const std::vector<RowBand>& PictureScaler::scale(std::span<const uint8_t> rgb, int width,
                                                 int height, uint32_t* pixels, int pitch_pixels,
                                                 int view_width, int view_height,
                                                 PixelLayout layout,
                                                 std::span<const uint8_t> rows_to_draw) {
    bands_.clear();
    if (width <= 0 || height <= 0 || view_width <= 0 || view_height <= 0) return bands_;
    if (rgb.size() < size_t(width) * size_t(height) * 3) return bands_;
    if (!rows_to_draw.empty() && rows_to_draw.size() < size_t(height)) return bands_;
    // The runs add up to view_width, which keeps each filled row within the view. Three picture
    // columns in eight window columns give runs of 3, 2 and 3.
    if (run_for_view_width_ != view_width || column_runs_.size() != size_t(width)) {
        column_runs_.assign(size_t(width), 0);
        for (int x = 0; x < view_width; ++x)
            ++column_runs_[size_t(picture_index(x, view_width, width))];
        run_for_view_width_ = view_width;
    }
    // Each picture row is scaled once, into the first window row that shows
    // it; the window rows after it that show the same row are copies.
    int row_picture_y = -1;
    const uint32_t* made_row = nullptr;
    for (int y = 0; y < view_height; ++y) {
        const int picture_y = picture_index(y, view_height, height);
        if (!rows_to_draw.empty() && !rows_to_draw[size_t(picture_y)]) continue;
        // A row that directly follows the last band extends it; a skipped row leaves a gap, so the
        // next drawn row starts a new band.
        if (!bands_.empty() && bands_.back().end == y) {
            bands_.back().end = y + 1;
        } else {
            bands_.push_back({y, y + 1});
        }
        uint32_t* out = pixels + ptrdiff_t{y} * pitch_pixels;
        // picture_y never decreases as y grows, so remembering the last scaled row is enough to
        // catch every repeat.
        if (picture_y == row_picture_y) {
            std::copy(made_row, made_row + view_width, out);
            continue;
        }
        const uint8_t* in = rgb.data() + size_t(picture_y) * size_t(width) * 3;
        uint32_t* next = out;
        for (const uint16_t run : column_runs_) {
            const uint32_t pixel = uint32_t{in[0]} << layout.red_shift |
                                   uint32_t{in[1]} << layout.green_shift |
                                   uint32_t{in[2]} << layout.blue_shift;
            // A run is 0 when the view is narrower than the picture and no window column shows
            // this one; nothing is written, but the input still moves on.
            next = std::fill_n(next, run, pixel);
            in += 3;
        }
        row_picture_y = picture_y;
        made_row = out;
    }
    return bands_;
}

}  // namespace host
