// The cube faces' drawing: two one-bit images in system memory, faces marked
// into them one pixel per column along each edge, then filled by XOR down the
// columns so that overlapping faces combine by exclusive or.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "shell/work_buffers.h"

namespace scenes {

// One image: 200 rows of 40 bytes, eight pixels a byte, bit 7 the leftmost;
// the layout of one plane of mode 0Dh.
constexpr uint16_t BITPLANE_BYTES = 8000;
constexpr uint16_t BITPLANE_ROW_BYTES = 40;
constexpr uint16_t BITPLANE_ROWS = 200;
using BitplaneImage = std::span<uint8_t, BITPLANE_BYTES>;

// The plane-0 image, then the plane-1 image, at the start of
// `scene_work_area`. A screen pixel's value is its plane-0 bit plus twice its
// plane-1 bit.
constexpr uint16_t PLANE_IMAGES_BYTES = 2 * BITPLANE_BYTES;
constexpr uint16_t PLANE_1_IMAGE_OFFSET = BITPLANE_BYTES;
inline constexpr std::span<uint8_t, PLANE_IMAGES_BYTES> plane_images{
    shell::scene_work_area.data(), PLANE_IMAGES_BYTES};
inline constexpr BitplaneImage plane_0_image = plane_images.first<BITPLANE_BYTES>();
inline constexpr BitplaneImage plane_1_image = plane_images.last<BITPLANE_BYTES>();

// The projected plane's visible window, x 120..439 and y 150..349: image
// column = x - EDGE_WINDOW_LEFT, row = y - EDGE_WINDOW_TOP.
constexpr int16_t EDGE_WINDOW_LEFT = 120;
constexpr int16_t EDGE_WINDOW_TOP = 150;
// Edges whose left end lies further right than this are not marked.
constexpr int16_t EDGE_REJECT_LEFT_X = 460;

// A point of the projected plane.
struct ProjectedVertex {
    int16_t x;
    int16_t y;
};
static_assert(sizeof(ProjectedVertex) == 4);

// The current face, filled in by the cube scene before each `draw_cube_face`.
constexpr uint16_t POLYGON_POINT_CAPACITY = 15;
inline uint8_t face_colour = 0;  // 1, 2 or 3 (see `draw_cube_face`)
inline uint8_t face_edges = 0;   // edges; `polygon_points` holds one point more
inline std::array<ProjectedVertex, POLYGON_POINT_CAPACITY> polygon_points{};  // last = first
inline std::array<ProjectedVertex, 3> facing_points{};  // the facing test's three points
inline uint16_t face_plane_offset = 0;  // 0 or PLANE_1_IMAGE_OFFSET: `xor_edge_one_plane`'s image

// The edge being marked: x0, y0, x1, y1 in polygon order.
inline std::array<int16_t, 4> edge_ends{};
inline int16_t edge_left_x = 0;  // the end with the smaller x, once ordered
inline int16_t edge_left_y = 0;
inline uint16_t edge_columns = 0;  // columns left to mark

// Called by the cube scene for each face: unless the facing test finds it
// turned away, marks its edges into the image or images its colour selects
// (3 and above: both; 2: plane 0; 1 and below: plane 1).
void draw_cube_face();

// Mark the edge in `edge_ends` one pixel per column, from the left end's
// column up to the right end's column exclusive, clipped to the window: into
// the image at `face_plane_offset`, or into both images.
void xor_edge_one_plane();
void xor_edge_both_planes();

// Called once per frame per image after all marks are made: each pixel
// becomes the XOR of itself and every pixel above it in its column.
void xor_fill_image(BitplaneImage image);

}  // namespace scenes
