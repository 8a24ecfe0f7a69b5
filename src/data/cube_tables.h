// The cube scene's carried tables: the model of the three nested cubes, their
// faces and the scene's four colours.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "data/point3.h"

namespace data {

constexpr uint16_t CUBE_VERTICES = 24;
constexpr uint16_t CUBE_FACES = 18;
constexpr uint16_t FACE_VERTEX_SLOTS = 12;

// One face of a cube.
struct FaceRecord {
    uint8_t colour;      // 1, 2 or 3: the images it is marked into
    uint8_t edge_count;  // edges of the polygon, at most FACE_VERTEX_SLOTS - 1
    // Projected vertex numbers 0..23 of the corners in order, the first one
    // repeated after the last, then zeros.
    std::array<uint16_t, FACE_VERTEX_SLOTS> vertex_slots;
    // Positions 0..edge_count in the face's polygon of the three points of
    // the facing test, in the order the test takes them.
    std::array<uint16_t, 3> facing_positions;
};
static_assert(sizeof(FaceRecord) == 32);
static_assert(offsetof(FaceRecord, vertex_slots) == 2);
static_assert(offsetof(FaceRecord, facing_positions) == 26);

namespace detail {
constexpr FaceRecord face(uint8_t colour, uint16_t a, uint16_t b, uint16_t c, uint16_t d,
                          bool reversed) {
    const std::array<uint16_t, 3> forward{0, 1, 2}, backward{2, 1, 0};
    return FaceRecord{colour, 4, {a, b, c, d, a}, reversed ? backward : forward};
}
}  // namespace detail

// Six faces per cube: records 0-5 the outer cube (vertices 0-7), 6-11 the
// middle cube (8-15), 12-17 the inner cube (16-23), each in the order +z, -z,
// +x, -x, +y, -y of the model coordinate that is constant on the face.
constexpr std::array<FaceRecord, CUBE_FACES> FACE_TABLE{
    detail::face(2, 0, 1, 2, 3, false),     detail::face(2, 4, 5, 6, 7, true),
    detail::face(3, 0, 1, 5, 4, true),      detail::face(3, 3, 2, 6, 7, false),
    detail::face(1, 0, 3, 7, 4, false),     detail::face(1, 1, 5, 6, 2, false),
    detail::face(1, 8, 9, 10, 11, false),   detail::face(1, 12, 13, 14, 15, true),
    detail::face(2, 8, 9, 13, 12, true),    detail::face(2, 11, 10, 14, 15, false),
    detail::face(3, 8, 11, 15, 12, false),  detail::face(3, 9, 13, 14, 10, false),
    detail::face(2, 16, 17, 18, 19, false), detail::face(2, 20, 21, 22, 23, true),
    detail::face(3, 16, 17, 21, 20, true),  detail::face(3, 19, 18, 22, 23, false),
    detail::face(1, 16, 19, 23, 20, false), detail::face(1, 17, 21, 22, 18, false),
};

constexpr bool face_table_names_only_cube_vertices() {
    for (const FaceRecord& record : FACE_TABLE) {
        if (record.edge_count >= FACE_VERTEX_SLOTS) return false;
        for (const uint16_t slot : record.vertex_slots) {
            if (slot >= CUBE_VERTICES) return false;
        }
        for (const uint16_t position : record.facing_positions) {
            if (position > record.edge_count) return false;
        }
    }
    return true;
}
static_assert(face_table_names_only_cube_vertices());

namespace detail {
constexpr void put_cube(std::array<Point3, CUBE_VERTICES>& model, size_t first, int16_t h) {
    const auto m = static_cast<int16_t>(-h);
    const std::array<Point3, 8> corners{{
        {h, h, h}, {h, m, h}, {m, m, h}, {m, h, h}, {h, h, m}, {h, m, m}, {m, m, m}, {m, h, m},
    }};
    for (size_t i = 0; i < corners.size(); ++i) model[first + i] = corners[i];
}
constexpr std::array<Point3, CUBE_VERTICES> cube_model() {
    std::array<Point3, CUBE_VERTICES> model{};
    put_cube(model, 0, 200);
    put_cube(model, 8, 140);
    put_cube(model, 16, 80);
    return model;
}
}  // namespace detail

// Three cubes centred on the origin, half-edges 200 (vertices 0-7), 140 (8-15)
// and 80 (16-23).
constexpr std::array<Point3, CUBE_VERTICES> CUBE_MODEL = detail::cube_model();

// DAC colours 0 to 3 as red, green, blue (0..63): the background and the three
// blues of the faces.
constexpr std::array<uint8_t, 12> CUBE_PALETTE{
    0, 0, 20, 10, 0, 40, 15, 0, 50, 20, 0, 60,
};

}  // namespace data
