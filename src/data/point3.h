// A point of the scenes' 3D models: dots and cube corners.
#pragma once

#include <cstddef>
#include <cstdint>

namespace data {

// x grows to the right of the screen, y downward, z toward the viewer.
struct Point3 {
    int16_t x;
    int16_t y;
    int16_t z;
};
static_assert(sizeof(Point3) == 6);
static_assert(offsetof(Point3, z) == 4);

}  // namespace data
