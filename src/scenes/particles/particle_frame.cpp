#include "scenes/particles/particle_frame.h"

#include "pc/ports.h"
#include "pc/vga.h"
#include "pc/video_memory.h"
#include "shell/sine_table.h"
#include "shell/video_toolkit.h"

namespace scenes {
namespace {

constexpr uint16_t PATH_CENTRE_COLUMN = 160;
constexpr uint16_t PATH_CENTRE_ROW = 200;
// Accepted positions, compared unsigned so that a negative one is far out.
constexpr uint16_t PLOT_FIRST_COLUMN = 4;
constexpr uint16_t PLOT_LAST_COLUMN = 311;
constexpr uint16_t PLOT_LAST_ROW = 386;
constexpr uint16_t PARKED_ROW = 400;
static_assert(PARKED_ROW * shell::UNCHAINED_ROW_BYTES == OFFSCREEN_PLOT_OFFSET);

int16_t sine(uint16_t angle) { return shell::sine_table[angle].sine; }
int16_t cosine(uint16_t angle) { return shell::sine_table[angle].cosine; }

// The 32-bit product of two signed words, shifted arithmetically and kept as
// a signed word.
int16_t scaled_product(int16_t a, int16_t b, int shift) {
    return static_cast<int16_t>((static_cast<int32_t>(a) * b) >> shift);
}

// The plane that both the reads (read map select) and the writes (map mask)
// reach from now on.
void select_plane(uint8_t plane) {
    pc::outw(pc::GC_INDEX, static_cast<uint16_t>(plane << 8 | pc::GC_READ_MAP_SELECT));
    pc::outw(pc::SEQ_INDEX, static_cast<uint16_t>((1u << plane) << 8 | pc::SEQ_MAP_MASK));
}

// The blob's columns from plane `plane` at `offset`: the plane is selected
// afresh before every column, and the next column is the next plane, one
// address on after plane 3. Every byte of a column goes up by one, wrapping
// from 255 to 0, as a read and a write of video memory.
void plot_blob(uint16_t offset, uint8_t plane) {
    for (const BlobColumn& rows : BLOB_COLUMN_ROWS) {
        select_plane(plane);
        pc::increment_video_column(
            static_cast<uint16_t>(offset + rows.first_row * shell::UNCHAINED_ROW_BYTES),
            shell::UNCHAINED_ROW_BYTES, rows.last_row - rows.first_row + 1u);
        if (++plane == pc::VGA_PLANES) {
            plane = 0;
            ++offset;
        }
    }
}

}  // namespace

void move_particles() {
    path_angle = static_cast<uint16_t>(path_angle + path_step);
    if (path_angle >= shell::SINE_STEPS) path_angle -= shell::SINE_STEPS;
    path_centre_y = static_cast<int16_t>((sine(path_angle) >> 8) + PATH_CENTRE_ROW);
    path_centre_x = static_cast<int16_t>((cosine(path_angle) >> 9) + PATH_CENTRE_COLUMN);

    ParticlePoint* point = particle_points.data();
    ParticleScreenPos* position = particle_screen_positions.data();
    for (shell::shared_loop_counter = particle_count; shell::shared_loop_counter != 0;
         --shell::shared_loop_counter, ++point, ++position) {
        int polar = point->polar_angle - polar_step;
        if (polar < 0) polar += shell::SINE_STEPS;
        point->polar_angle = static_cast<uint16_t>(polar);
        int azimuth = point->azimuth + azimuth_step;
        if (azimuth >= shell::SINE_STEPS) azimuth -= shell::SINE_STEPS;
        point->azimuth = static_cast<uint16_t>(azimuth);

        const int16_t t =
            scaled_product(static_cast<int16_t>(point->radius), sine(point->polar_angle), 15);
        // The vertical term has twice the horizontal scale.
        position->x =
            static_cast<int16_t>(scaled_product(t, cosine(point->azimuth), 15) + path_centre_x);
        position->y =
            static_cast<int16_t>(scaled_product(t, sine(point->azimuth), 14) + path_centre_y);
    }
}

void compute_plot_entries() {
    for (uint16_t i = 0; i < particle_count; ++i) {
        auto x = static_cast<uint16_t>(particle_screen_positions[i].x);
        auto y = static_cast<uint16_t>(particle_screen_positions[i].y);
        if (x < PLOT_FIRST_COLUMN || x > PLOT_LAST_COLUMN || y > PLOT_LAST_ROW) {
            x = 0;
            y = PARKED_ROW;
        }
        plot_entries[i].offset = static_cast<uint16_t>(y * shell::UNCHAINED_ROW_BYTES + (x >> 2));
        plot_entries[i].plane = static_cast<uint8_t>(x & 3);
    }
}

void plot_particle_blobs() {
    for (uint16_t i = 0; i < particle_count; ++i) {
        plot_blob(plot_entries[i].offset, plot_entries[i].plane);
    }
}

}  // namespace scenes
