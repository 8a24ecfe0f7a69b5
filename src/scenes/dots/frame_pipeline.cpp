#include "scenes/dots/frame_pipeline.h"

#include "pc/video_memory.h"
#include "scenes/dots/rotation.h"

namespace scenes {
namespace {

constexpr int16_t SCREEN_LEFT = -160;
constexpr int16_t SCREEN_RIGHT = 159;
constexpr int16_t SCREEN_TOP = -100;
constexpr int16_t SCREEN_BOTTOM = 99;
constexpr int16_t SCREEN_CENTRE_X = 160;
constexpr int16_t SCREEN_CENTRE_Y = 100;
constexpr int COLOUR_DEPTH_SHIFT = 4;
constexpr int16_t COLOUR_MIDDLE = 128;

constexpr int RIPPLE_DOT_SHIFT = 6;
constexpr int RIPPLE_COLUMN_SHIFT = 7;
constexpr uint16_t SINE_ENTRY_BYTES = 4;

int16_t wrap16(int32_t v) { return static_cast<int16_t>(v); }

// The product shifted right by 15, as a signed 16-bit value.
int16_t mul_q15(int16_t u, int16_t v) { return wrap16((int32_t{u} * v) >> 15); }
// The high 16 bits of the product.
int16_t mul_high(int16_t u, int16_t v) { return wrap16((int32_t{u} * v) >> 16); }

// The entry at a byte position of `sine_table`, one turn being 16384.
const shell::SineEntry& entry_at(uint16_t byte_position) {
    return shell::sine_table[(byte_position % shell::ANGLE_FULL_TURN) / SINE_ENTRY_BYTES];
}

// The point r/n of the way from target back to origin. The script never
// morphs with n = 0; should it, the target stands in for a division by zero.
int16_t between(int16_t delta, int16_t target, int32_t r, int32_t n) {
    if (n == 0) return target;
    return wrap16(target + int32_t{delta} * r / n);
}

}  // namespace

void copy_morph_origin() {
    const MorphTable& table = *current_morph_table;
    for (uint16_t i = 0; i < DOT_COUNT; ++i) {
        const MorphEntry& e = table[i];
        work_positions[i] = Point3{wrap16(e.delta_x + e.target_x), wrap16(e.delta_y + e.target_y),
                                   wrap16(e.delta_z + e.target_z)};
    }
}

void interpolate_morph() {
    const MorphTable& table = *current_morph_table;
    // r once for the whole frame: the morph task may change it meanwhile.
    const int32_t r = morph_remaining;
    const int32_t n = morph_length;
    for (uint16_t i = 0; i < DOT_COUNT; ++i) {
        const MorphEntry& e = table[i];
        work_positions[i] =
            Point3{between(e.delta_x, e.target_x, r, n), between(e.delta_y, e.target_y, r, n),
                   between(e.delta_z, e.target_z, r, n)};
    }
}

void copy_morph_target() {
    const MorphTable& table = *current_morph_table;
    for (uint16_t i = 0; i < DOT_COUNT; ++i) {
        const MorphEntry& e = table[i];
        work_positions[i] = Point3{e.target_x, e.target_y, e.target_z};
    }
}

void ripple_front_dots(std::span<uint8_t> block) {
    DotSet& dots = dot_set_at(block, 0);
    uint16_t column_position = ripple_phase_column;
    uint16_t dot_position = ripple_phase_dot;
    uint16_t index = 0;
    for (uint16_t column = 0; column < GRID_COLUMNS; ++column) {
        column_position = static_cast<uint16_t>(column_position + SINE_ENTRY_BYTES);
        const int16_t column_term = entry_at(column_position).cosine >> RIPPLE_COLUMN_SHIFT;
        for (uint16_t row = 0; row < GRID_ROWS; ++row) {
            dot_position = static_cast<uint16_t>(dot_position + SINE_ENTRY_BYTES);
            Point3& dot = dots[index++];
            if (dot.z < 0) continue;
            const int16_t dot_term = entry_at(dot_position).sine >> RIPPLE_DOT_SHIFT;
            dot.z = wrap16(dot.z + dot_term + column_term);
        }
    }
    // Kept within one turn; only the value modulo 16384 selects entries.
    ripple_phase_column =
        static_cast<uint16_t>((ripple_phase_column + RIPPLE_PHASE_STEP) % shell::ANGLE_FULL_TURN);
    ripple_phase_dot =
        static_cast<uint16_t>((ripple_phase_dot + RIPPLE_PHASE_STEP) % shell::ANGLE_FULL_TURN);
}

void rotate_work_dots() {
    const shell::SineEntry& x = entry_at(angle_x);
    const shell::SineEntry& y = entry_at(angle_y);
    const shell::SineEntry& z = entry_at(angle_z);
    build_matrix_and_transform(x.sine, x.cosine, y.sine, y.cosine, z.sine, z.cosine,
                               work_positions);
}

void build_matrix_and_transform(int16_t sine_x, int16_t cosine_x, int16_t sine_y, int16_t cosine_y,
                                int16_t sine_z, int16_t cosine_z, std::span<Point3> points) {
    rotation_matrix = BASE_MATRIX;
    for (uint16_t row = 0; row < 3; ++row) {
        int16_t* a = &rotation_matrix[3 * row];
        int16_t a0 = a[0], a1 = a[1], a2 = a[2];
        // X step: turns (a1, a2).
        const int16_t x1 = wrap16(mul_q15(sine_x, a1) - mul_q15(cosine_x, a2));
        const int16_t x2 = wrap16(mul_q15(cosine_x, a1) + mul_q15(sine_x, a2));
        a1 = x1;
        a2 = x2;
        // Y step: the difference goes to a0, the sum to a2, which mirrors.
        const int16_t y0 = wrap16(mul_q15(sine_y, a2) - mul_q15(cosine_y, a0));
        const int16_t y2 = wrap16(mul_q15(cosine_y, a2) + mul_q15(sine_y, a0));
        a0 = y0;
        a2 = y2;
        // Z step: turns (a0, a1).
        const int16_t z0 = wrap16(mul_q15(sine_z, a0) - mul_q15(cosine_z, a1));
        const int16_t z1 = wrap16(mul_q15(cosine_z, a0) + mul_q15(sine_z, a1));
        a[0] = z0;
        a[1] = z1;
        a[2] = a2;
    }
    const Matrix3 m = rotation_matrix;
    for (Point3& p : points) {
        const Point3 v = p;
        p.x = wrap16(mul_high(v.x, m[0]) + mul_high(v.y, m[1]) + mul_high(v.z, m[2]));
        p.y = wrap16(mul_high(v.x, m[3]) + mul_high(v.y, m[4]) + mul_high(v.z, m[5]));
        p.z = wrap16(mul_high(v.x, m[6]) + mul_high(v.y, m[7]) + mul_high(v.z, m[8]));
    }
}

void project_and_plot_dots() {
    for (const Point3& dot : work_positions) {
        // Read for each dot: the camera task may move it during the frame.
        const int16_t q = wrap16(camera_distance - dot.z);
        if (q == 0) continue;
        const int32_t sx = int32_t{dot.x} * PROJECTION_SCALE / q;
        if (sx > SCREEN_RIGHT || sx < SCREEN_LEFT) continue;
        const int32_t sy = int32_t{dot.y} * PROJECTION_SCALE / q;
        if (sy < SCREEN_TOP || sy > SCREEN_BOTTOM) continue;
        const uint32_t offset = static_cast<uint32_t>((sy + SCREEN_CENTRE_Y) * shell::SCREEN_WIDTH +
                                                      (sx + SCREEN_CENTRE_X));
        const auto colour = static_cast<uint8_t>((dot.z >> COLOUR_DEPTH_SHIFT) + COLOUR_MIDDLE);
        uint8_t& pixel = back_buffer[offset];
        if (pixel <= colour) pixel = colour;
    }
}

void present_back_buffer() {
    shell::wait_vertical_retrace();
    // Nothing reads the back buffer while the copy runs, so clearing it right
    // behind the copy or after the whole of it is the same.
    pc::copy_to_video_32(0, back_buffer);
    std::fill(back_buffer.begin(), back_buffer.end(), uint8_t{0});
}

}  // namespace scenes
