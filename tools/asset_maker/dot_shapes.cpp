/*
 * Computes three shapes as dots in floating point and turns them into 16-bit coordinates through
 * one shared rounding step. The sphere fills a grid column by column, while torus and knot each
 * wind one long helix around a closed curve. Sines and cosines come from the deterministic
 * functions, so the dots do not depend on the platform's own.
 */
#include <cmath>
#include <stdexcept>

#include "data_file.h"
#include "deterministic_math.h"

namespace asset_maker {

namespace {

constexpr int GRID_COLUMNS = 75;
constexpr int GRID_ROWS = 48;
constexpr int DOTS_PER_TURN = 24;

struct Vec {
    double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(double s, Vec a) { return {s * a.x, s * a.y, s * a.z}; }
Vec cross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec normalised(Vec a) { return (1.0 / std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z)) * a; }

Point3 to_point(Vec v) {
    auto round = [](double c) {
        // The bound is checked before the narrowing cast, so a shape scaled too large throws
        // instead of wrapping.
        long value = std::lround(c);
        if (value < -DOT_LIMIT || value > DOT_LIMIT) throw std::runtime_error("dot out of bounds");
        return static_cast<int16_t>(value);
    };
    return {round(v.x), round(v.y), round(v.z)};
}

}  // namespace

DotSet make_sphere_set() {
    constexpr double RADIUS = 1900.0;
    DotSet set;
    for (int column = 0; column < GRID_COLUMNS; ++column) {
        for (int row = 0; row < GRID_ROWS; ++row) {
            // The half step keeps dots off the poles, where a whole row would fall on one point:
            // row 0 lies at -88.125 degrees, row 47 at +88.125.
            double latitude = -PI / 2 + PI * (row + 0.5) / GRID_ROWS;
            // Every other latitude is turned half a step so the meridians interleave.
            double longitude = 2.0 * PI * (column + 0.5 * (row % 2)) / GRID_COLUMNS;
            double ring = RADIUS * det_cos(latitude);
            set[column * GRID_ROWS + row] = to_point(
                {ring * det_cos(longitude), RADIUS * det_sin(latitude), ring * det_sin(longitude)});
        }
    }
    return set;
}

DotSet make_torus_set() {
    constexpr double RING = 1300.0;
    constexpr double TUBE = 600.0;
    DotSet set;
    for (int i = 0; i < DOT_COUNT; ++i) {
        double u = 2.0 * PI * i / DOT_COUNT;
        // 3600 dots at 24 to a turn make 150 whole turns of the tube in one trip round the ring,
        // so the helix closes on itself.
        double v = 2.0 * PI * i / DOTS_PER_TURN;
        double reach = RING + TUBE * det_cos(v);
        set[i] = to_point({reach * det_cos(u), reach * det_sin(u), TUBE * det_sin(v)});
    }
    return set;
}

DotSet make_knot_set() {
    // The centre line reaches at most 3 units from the origin, so 3 * 560 + 260 = 1940 stays
    // inside DOT_LIMIT.
    constexpr double SCALE = 560.0;
    constexpr double TUBE = 260.0;
    DotSet set;
    for (int i = 0; i < DOT_COUNT; ++i) {
        double t = 2.0 * PI * i / DOT_COUNT;
        double v = 2.0 * PI * i / DOTS_PER_TURN;
        Vec centre{det_sin(t) + 2 * det_sin(2 * t), det_cos(t) - 2 * det_cos(2 * t),
                   -det_sin(3 * t)};
        Vec velocity{det_cos(t) + 4 * det_cos(2 * t), -det_sin(t) + 4 * det_sin(2 * t),
                     -3 * det_cos(3 * t)};
        // Second derivative of the centre line; it must change together with centre and velocity.
        // Crossed with the tangent it gives the binormal, and the tube's circle lies in the plane
        // of normal and binormal.
        Vec bend{-det_sin(t) - 8 * det_sin(2 * t), -det_cos(t) + 8 * det_cos(2 * t),
                 9 * det_sin(3 * t)};
        Vec tangent = normalised(velocity);
        Vec binormal = normalised(cross(tangent, bend));
        Vec normal = cross(binormal, tangent);
        set[i] = to_point(SCALE * centre + TUBE * (det_cos(v) * normal + det_sin(v) * binormal));
    }
    return set;
}

}  // namespace asset_maker
