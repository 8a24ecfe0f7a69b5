#include "scenes/cubes/edge_marking.h"

#include <algorithm>
#include <cstring>

namespace scenes {
namespace {

// The running y position and the slope carry 7 fraction bits.
constexpr unsigned Y_FRACTION_BITS = 7;
constexpr uint16_t BYTE_COLUMNS = BITPLANE_ROW_BYTES;

// Marks the edge in `edge_ends` into each byte of `images` at the same offset.
template <size_t IMAGE_COUNT>
void xor_edge(const std::array<uint8_t*, IMAGE_COUNT>& images) {
    int16_t left_x = edge_ends[0], left_y = edge_ends[1];
    int16_t right_x = edge_ends[2], right_y = edge_ends[3];
    if (left_x > right_x) {
        std::swap(left_x, right_x);
        std::swap(left_y, right_y);
    }
    edge_left_x = left_x;
    edge_left_y = left_y;
    if (left_x > EDGE_REJECT_LEFT_X || right_x <= EDGE_WINDOW_LEFT || right_x == left_x) return;

    const auto dx = static_cast<uint16_t>(right_x - left_x);
    const auto dy = static_cast<int16_t>(right_y - left_y);
    edge_columns = dx;
    const bool running_down = dy >= 0;
    const auto rise = static_cast<uint16_t>(running_down ? dy : -dy);
    const auto slope = static_cast<uint16_t>(static_cast<uint16_t>(rise << Y_FRACTION_BITS) / dx);

    auto column = static_cast<int16_t>(left_x - EDGE_WINDOW_LEFT);
    int16_t start_y = left_y;
    if (column < 0) {
        // Start at the window's left edge, on the whole row the edge has
        // reached there; the fraction is dropped.
        const auto skipped = static_cast<uint16_t>(-column);
        edge_columns = static_cast<uint16_t>(edge_columns - skipped);
        const auto rows = static_cast<int16_t>(static_cast<uint16_t>(uint32_t{slope} * skipped) >> Y_FRACTION_BITS);
        start_y = static_cast<int16_t>(running_down ? start_y + rows : start_y - rows);
        column = 0;
    }

    auto y_position = static_cast<uint16_t>(start_y << Y_FRACTION_BITS);
    auto mask = static_cast<uint8_t>(0x80 >> (column & 7));
    auto byte_column = static_cast<uint16_t>(column >> 3);
    for (uint16_t step = edge_columns; step != 0; --step) {
        int row = (y_position >> Y_FRACTION_BITS) - EDGE_WINDOW_TOP;
        // Above the window the mark goes to row 0, so the column's parity
        // still flips; below it the mark is dropped.
        row = std::max(row, 0);
        if (row < BITPLANE_ROWS && byte_column < BYTE_COLUMNS) {
            const size_t offset = static_cast<size_t>(row) * BITPLANE_ROW_BYTES + byte_column;
            for (uint8_t* image : images) image[offset] ^= mask;
        }
        mask = static_cast<uint8_t>(mask >> 1);
        if (mask == 0) {
            mask = 0x80;
            ++byte_column;
        }
        y_position = static_cast<uint16_t>(running_down ? y_position + slope : y_position - slope);
    }
}

}  // namespace

void xor_edge_one_plane() {
    const uint16_t offset = face_plane_offset == 0 ? 0 : PLANE_1_IMAGE_OFFSET;
    xor_edge(std::array<uint8_t*, 1>{plane_images.data() + offset});
}

void xor_edge_both_planes() {
    xor_edge(std::array<uint8_t*, 2>{plane_0_image.data(), plane_1_image.data()});
}

void draw_cube_face() {
    const ProjectedVertex p0 = facing_points[0], p1 = facing_points[1], p2 = facing_points[2];
    const int32_t cross =
        int32_t{static_cast<int16_t>(p1.x - p0.x)} * static_cast<int16_t>(p2.y - p0.y) -
        int32_t{static_cast<int16_t>(p1.y - p0.y)} * static_cast<int16_t>(p2.x - p0.x);
    if (cross > 0) return;  // turned away from the viewer

    void (*marker)() = xor_edge_one_plane;
    if (face_colour > 2) {
        marker = xor_edge_both_planes;
    } else {
        face_plane_offset = face_colour == 2 ? 0 : PLANE_1_IMAGE_OFFSET;
    }
    const int edges = std::min<int>(face_edges, POLYGON_POINT_CAPACITY - 1);
    for (int i = 0; i < edges; ++i) {
        edge_ends = {polygon_points[i].x, polygon_points[i].y, polygon_points[i + 1].x,
                     polygon_points[i + 1].y};
        marker();
    }
}

void xor_fill_image(BitplaneImage image) {
    // 32 pixels a step, from the top down, each group into the one a row below.
    constexpr size_t GROUPS_WITH_A_ROW_BELOW = (BITPLANE_BYTES - BITPLANE_ROW_BYTES) / 4;
    uint8_t* bytes = image.data();
    for (size_t group = 0; group < GROUPS_WITH_A_ROW_BELOW; ++group) {
        uint32_t above = 0, below = 0;
        std::memcpy(&above, bytes + 4 * group, 4);
        std::memcpy(&below, bytes + 4 * group + BITPLANE_ROW_BYTES, 4);
        below ^= above;
        std::memcpy(bytes + 4 * group + BITPLANE_ROW_BYTES, &below, 4);
    }
}

}  // namespace scenes
