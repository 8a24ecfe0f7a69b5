/*
 * Animates the cubes by rotating and projecting model points, then marking and filling their faces
 * in two images that go to one page before the display switches to it. Each pass draws the points
 * left by the pass before, so the first image is empty. The script must follow the projection
 * because it shifts the fresh screen points directly, and its result ends the loop. The angles are
 * advanced by the rotation task, not by the loop.
 */
#include "scenes/cubes/cube_scene.h"

#include <algorithm>

#include "pc/bios_video.h"
#include "pc/ports.h"
#include "pc/vga.h"
#include "pc/video_memory.h"
#include "player/timer_interrupt.h"
#include "scenes/cubes/cube_frame.h"
#include "scenes/dots/rotation.h"
#include "shell/music_cue.h"
#include "shell/sine_table.h"
#include "shell/video_toolkit.h"

namespace scenes {
namespace {

constexpr uint16_t FULL_SINE_VARIANT = 0;
constexpr uint16_t START_ANGLE_Y = shell::ANGLE_FULL_TURN / 4;  // a quarter turn
constexpr uint16_t CUBE_ANGLE_STEP_X = 32;
constexpr uint16_t CUBE_ANGLE_STEP_Y = 24;
constexpr uint16_t CUBE_ANGLE_STEP_Z = 40;
constexpr uint8_t CUE_CUBES_LEAVE = 18;

// The script's course.
constexpr uint16_t EXIT_FRAME = 5700;           // `cube_frame` at which the exit starts
constexpr uint16_t BACKING_AWAY_FRAMES = 100;   // the viewer backs away up to here...
constexpr uint16_t BACKED_AWAY_DISTANCE = 1000; // ...and to here (plus one step)
constexpr uint16_t ARRIVAL_DISTANCE = 1010;     // the inner cubes slide in at this distance
constexpr uint16_t DISTANCE_STEP = 10;
constexpr uint16_t SHIFT_STEP = 3;
constexpr uint16_t APPROACH_FIRST_FRAME = 200;  // the viewer comes closer again from here
constexpr uint16_t APPROACH_LAST_FRAME = 235;
constexpr uint16_t EXIT_DISTANCE_STEP = 13;
constexpr uint16_t EXIT_LAST_SHIFT = 200;       // the exit ends when the shift passes this
constexpr uint16_t MIDDLE_CUBE_FIRST = 8, INNER_CUBE_FIRST = 16, CUBE_CORNERS = 8;

constexpr uint8_t PLANE_0_ONLY = 0x01, PLANE_1_ONLY = 0x02;

// floor(v * t / 32768): one product of a coordinate and a Q15 sine.
int16_t scaled(int16_t v, int16_t t) {
    // The product is formed in 32 bits, and the shift rounds down for negatives too: -3 x 16384
    // gives -2, not -1.
    return static_cast<int16_t>((int32_t{v} * t) >> 15);
}

struct SineCosine {
    int16_t s, c;
};
SineCosine sine_and_cosine(uint16_t angle) {
    // An angle is a byte position and an entry takes 4 bytes, so 4096 picks entry 1024; the mask
    // wraps larger angles.
    const shell::SineEntry& entry = shell::sine_table[(angle >> 2) & (shell::SINE_STEPS - 1)];
    return {entry.sine, entry.cosine};
}

// Turns the pair (a, b) of every point: a <- [a c] - [b s]; b <- [a s] + [b c].
template <int16_t data::Point3::*A, int16_t data::Point3::*B>
void turn(uint16_t angle, uint16_t count) {
    const auto [s, c] = sine_and_cosine(angle);
    for (uint16_t i = 0; i < count; ++i) {
        data::Point3& p = rotated_vertices[i];
        // Both old values are read first because the second formula needs `a` from before the
        // turn.
        const int16_t a = p.*A, b = p.*B;
        p.*A = static_cast<int16_t>(scaled(a, c) - scaled(b, s));
        p.*B = static_cast<int16_t>(scaled(a, s) + scaled(b, c));
    }
}

uint16_t vertex_count() { return std::min<uint16_t>(cube_vertex_count, data::CUBE_VERTICES); }

void shift_vertices_x(uint16_t first, uint16_t count, int shift) {
    for (uint16_t i = first; i < first + count; ++i) {
        projected_vertices[i].x = static_cast<int16_t>(projected_vertices[i].x + shift);
    }
}

void set_map_mask(uint8_t planes) {
    pc::outw(pc::SEQ_INDEX, static_cast<uint16_t>(planes << 8 | pc::SEQ_MAP_MASK));
}

}  // namespace

void rotate_cube_vertices() {
    const uint16_t count = vertex_count();
    // Starting from the model on each pass keeps rounding errors from building up over the frames.
    std::copy_n(data::CUBE_MODEL.begin(), count, rotated_vertices.begin());
    turn<&data::Point3::z, &data::Point3::y>(angle_x, count);
    turn<&data::Point3::z, &data::Point3::x>(angle_y, count);
    turn<&data::Point3::y, &data::Point3::x>(angle_z, count);
}

void project_cube_vertices() {
    const uint16_t count = vertex_count();
    for (uint16_t i = 0; i < count; ++i) {
        const data::Point3& p = rotated_vertices[i];
        // A larger z gives a smaller divisor and so a larger picture; z must stay below the
        // distance. At distance 450, x 100 and z 50 give 25600 / 400 = 64, so x becomes 344.
        const int32_t q = int32_t{cube_distance} - p.z;
        projected_vertices[i] = {
            static_cast<int16_t>(p.x * PROJECTION_SCALE / q + CUBE_CENTRE_X),
            static_cast<int16_t>(p.y * PROJECTION_SCALE / q + CUBE_CENTRE_Y),
        };
    }
}

void draw_cube_faces() {
    std::fill(plane_images.begin(), plane_images.end(), uint8_t{0});
    const uint16_t faces = std::min<uint16_t>(face_count, data::CUBE_FACES);
    for (int n = faces - 1; n >= 0; --n) {
        const data::FaceRecord& record = data::FACE_TABLE[n];
        face_edges = record.edge_count;
        face_colour = record.colour;
        for (uint16_t i = 0; i <= record.edge_count; ++i) {
            polygon_points[i] = projected_vertices[record.vertex_slots[i]];
        }
        for (uint16_t i = 0; i < facing_points.size(); ++i) {
            facing_points[i] = polygon_points[record.facing_positions[i]];
        }
        draw_cube_face();
    }
    // The fill has to follow the last face, since it turns marks into areas and a later mark would
    // stay a lone dot.
    xor_fill_image(plane_0_image);
    xor_fill_image(plane_1_image);
}

bool advance_cube_script() {
    if (cube_frame <= EXIT_FRAME) {
        // The projection rewrites the points on every pass, so the whole remaining shift is
        // applied each time. It falls from 321 by 3 in 107 passes and must hit 0 exactly to stop.
        if (inner_cube_shift != 0) {
            shift_vertices_x(MIDDLE_CUBE_FIRST, CUBE_CORNERS, inner_cube_shift);
            shift_vertices_x(INNER_CUBE_FIRST, CUBE_CORNERS, -inner_cube_shift);
            if (cube_distance == ARRIVAL_DISTANCE) inner_cube_shift -= SHIFT_STEP;
        }
        // From 450 the distance reaches 1000 after 55 steps and 1010 with one more, so all faces
        // are on before the slide begins. Both values are tested for equality, so the steps must
        // land on them.
        if (cube_distance == BACKED_AWAY_DISTANCE) face_count = data::CUBE_FACES;
        if (cube_frame <= BACKING_AWAY_FRAMES && cube_distance <= BACKED_AWAY_DISTANCE) {
            cube_distance += DISTANCE_STEP;
        }
        ++cube_frame;
        // Tested after the count has moved on: frames 200 to 235 are 36 steps, which bring 1010
        // down to 650.
        if (APPROACH_FIRST_FRAME <= cube_frame && cube_frame <= APPROACH_LAST_FRAME) {
            cube_distance -= DISTANCE_STEP;
        }
    }
    if (cube_frame < EXIT_FRAME) {
        if (shell::read_sync() == CUE_CUBES_LEAVE) cube_frame = EXIT_FRAME;
        return true;
    }
    // Each exit pass puts the picture one pixel further right while the growing distance shrinks
    // it; from shift 0 this lasts 201 passes.
    cube_distance += EXIT_DISTANCE_STEP;
    shift_vertices_x(0, data::CUBE_VERTICES, inner_cube_shift);
    ++inner_cube_shift;
    return inner_cube_shift <= EXIT_LAST_SHIFT;
}

void run_cube_scene() {
    shell::build_sine_table(FULL_SINE_VARIANT);
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_PLANAR_320X200);
    pc::outb(pc::DAC_WRITE_INDEX, 0);
    for (const uint8_t component : data::CUBE_PALETTE) pc::outb(pc::DAC_DATA, component);
    angle_x = 0;
    angle_y = START_ANGLE_Y;
    angle_z = 0;
    angle_step_x = CUBE_ANGLE_STEP_X;
    angle_step_y = CUBE_ANGLE_STEP_Y;
    angle_step_z = CUBE_ANGLE_STEP_Z;
    // The flag is flipped, not set, so it has to be off on entry. The angles and steps are in
    // place before the task may use them.
    player::rotation_task_on ^= 1;

    bool running = true;
    while (running) {
        draw_cube_faces();
        shell::wait_vertical_retrace();
        set_map_mask(PLANE_0_ONLY);
        pc::copy_to_video_32(draw_page, plane_0_image);
        set_map_mask(PLANE_1_ONLY);
        pc::copy_to_video_32(draw_page, plane_1_image);
        shell::set_display_start(draw_page);
        std::swap(draw_page, shown_page);
        rotate_cube_vertices();
        project_cube_vertices();
        running = advance_cube_script();
    }
    player::rotation_task_on ^= 1;
}

}  // namespace scenes
