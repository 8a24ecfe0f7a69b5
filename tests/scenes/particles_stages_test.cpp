// The particle scene's stage set-ups and its driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "data/particle_palettes.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/vga.h"
#include "scenes/particles/particle_scene.h"
#include "support/cue_script.h"
#include "support/scripted_host.h"

namespace {

struct LayoutRecord {
    uint16_t record;
    scenes::ParticlePoint a, b;
};
constexpr LayoutRecord TELLING_RECORDS[] = {
    {0, {128, 2, 256}, {256, 1, 0}},       {1, {126, 4, 252}, {252, 2, 4}},
    {63, {2, 128, 4}, {4, 64, 252}},       {64, {128, 386, 256}, {256, 321, 0}},
    {128, {128, 770, 256}, {256, 641, 0}}, {255, {2, 1280, 4}, {4, 1024, 252}},
};

void expect_point(const scenes::ParticlePoint& got, const scenes::ParticlePoint& want,
                  uint16_t record) {
    EXPECT_EQ(got.polar_angle, want.polar_angle) << "record " << record;
    EXPECT_EQ(got.azimuth, want.azimuth) << "record " << record;
    EXPECT_EQ(got.radius, want.radius) << "record " << record;
}

// Each stage's row; a key colour of its palette tells which one the DAC holds.
struct StageRow {
    void (*set_up)();
    uint16_t path_angle, polar_step, azimuth_step, path_step, count;
    bool layout_a;
    uint8_t key_entry;
    pc::DacColour key_colour;
};
const StageRow STAGE_ROWS[] = {
    {scenes::init_particle_stage_1, 512, 13, 8, 15, 256, true, 48, {39, 27, 62}},
    {scenes::init_particle_stage_2, 2048, 23, 4087, 5, 32, false, 24, {26, 22, 34}},
    {scenes::init_particle_stage_3, 768, 13, 3, 5, 128, false, 255, {0, 1, 1}},
    {scenes::init_particle_stage_4, 1512, 20, 13, 5, 64, true, 127, {53, 53, 1}},
};

// In the scene's order, so that each set-up overwrites what the one before
// left; each sends its palette at once.
TEST(ParticleStages, SetUpsWriteTheirRowLayoutAndPalette) {
    testing_host::ScriptedPc machine;
    for (const StageRow& row : STAGE_ROWS) {
        SCOPED_TRACE(testing::Message() << "path angle " << row.path_angle);
        row.set_up();
        EXPECT_EQ(scenes::path_angle, row.path_angle);
        EXPECT_EQ(scenes::polar_step, row.polar_step);
        EXPECT_EQ(scenes::azimuth_step, row.azimuth_step);
        EXPECT_EQ(scenes::path_step, row.path_step);
        EXPECT_EQ(scenes::particle_count, row.count);
        for (const LayoutRecord& r : TELLING_RECORDS)
            expect_point(scenes::particle_points[r.record], row.layout_a ? r.a : r.b, r.record);
        EXPECT_EQ(pc::vga_dac_colour(row.key_entry), row.key_colour);
        EXPECT_EQ(pc::vga_dac_colour(0), pc::DacColour{});
    }
}

// At every retrace: which stage palette the DAC holds (0 for none, -k for the
// inversion of palette k), and at the first retrace of each fade whatever
// the stage left in the planes.
class StageWatcher final : public pc::Display {
  public:
    void graphics_mode_set() override {}
    void text_mode_set() override {}
    bool wants_frames() const override { return true; }
    void show_frame(const pc::Frame& frame) override {
        const int palette = palette_shown();
        if (!seen.empty() && seen.back().palette > 0 && palette <= 0)
            planes_left.push_back(planes());
        seen.push_back({frame.time_ns, palette});
    }

    static int palette_shown() {
        const data::ParticlePalette* palettes[] = {
            &data::PARTICLE_PALETTE_1, &data::PARTICLE_PALETTE_2, &data::PARTICLE_PALETTE_3,
            &data::PARTICLE_PALETTE_4};
        for (int k = 0; k < 4; ++k) {
            bool same = true, inverted = true;
            for (int c = 0; c < 256; ++c) {
                const pc::DacColour dac = pc::vga_dac_colour(static_cast<uint8_t>(c));
                const uint8_t* want = palettes[k]->data() + 3 * c;
                same = same && dac == pc::DacColour{want[0], want[1], want[2]};
                inverted = inverted && dac == pc::DacColour{static_cast<uint8_t>(63 - want[0]),
                                                            static_cast<uint8_t>(63 - want[1]),
                                                            static_cast<uint8_t>(63 - want[2])};
            }
            if (same) return k + 1;
            if (inverted) return -(k + 1);
        }
        return 0;
    }
    // All four planes, the rows below the screen included.
    static std::vector<uint8_t> planes() {
        std::vector<uint8_t> bytes;
        for (uint8_t plane = 0; plane < 4; ++plane) {
            for (uint32_t address = 0; address < pc::VGA_PLANE_BYTES; ++address)
                bytes.push_back(pc::vga_plane_byte(plane, static_cast<uint16_t>(address)));
        }
        return bytes;
    }

    struct Seen {
        uint64_t time_ns;
        int palette;
    };
    std::vector<Seen> seen;
    std::vector<std::vector<uint8_t>> planes_left;
};

constexpr double FRAME_NS = 1e9 / 70.086;

// The planes after stage 2's first frame: a blob at each of its points'
// positions.
std::vector<uint8_t> one_frame_of_stage_2() {
    constexpr int POSITIONS[32][2] = {
        {96, 199},  {96, 198},  {97, 198},  {98, 198},  {99, 198},  {100, 198}, {101, 198},
        {102, 198}, {103, 199}, {104, 199}, {105, 199}, {106, 199}, {106, 199}, {107, 199},
        {108, 199}, {108, 199}, {109, 199}, {109, 199}, {110, 199}, {110, 199}, {111, 199},
        {111, 199}, {111, 199}, {112, 199}, {112, 199}, {112, 199}, {112, 199}, {113, 199},
        {113, 199}, {113, 200}, {113, 200}, {113, 200}};
    constexpr int FIRST_ROW[8] = {4, 2, 1, 0, 0, 1, 2, 4};
    std::vector<uint8_t> planes(4 * pc::VGA_PLANE_BYTES);
    for (const auto& [x, y] : POSITIONS) {
        for (int c = 0; c < 8; ++c) {
            for (int r = FIRST_ROW[c]; r <= 11 - FIRST_ROW[c]; ++r)
                ++planes[(x + c) % 4 * pc::VGA_PLANE_BYTES + (y + r) * 80 + (x + c) / 4];
        }
    }
    return planes;
}

// The cues come on the power-on timer, about 18.2 a second; a fade between
// stages lasts 66 frames, about 17 interrupts. A cue above or below the
// stage's own leaves it running; cue 15 comes during the first fade, so that
// stage 2 begins on its cue and draws one frame.
TEST(ParticleStages, SceneRunsItsFourStagesOnCues14To17) {
    StageWatcher watcher;
    testing_host::ScriptedConsole console;
    testing_host::RecordingSpeaker speaker;
    pc::power_on(console, watcher, speaker);
    testing_host::start_cue_script({{20, 15}, {40, 14}, {48, 15}, {100, 16}, {130, 13}, {160, 17}},
                                   400);
    ASSERT_NO_THROW(scenes::run_particle_scene());

    // Runs of retraces by what the DAC shows: each stage palette, then the
    // flash (its inversion) and the 64 steps of the fade, the last black.
    struct Run {
        int palette;
        size_t first, count;
    };
    std::vector<Run> runs;
    for (size_t i = 0; i < watcher.seen.size(); ++i) {
        const int p = watcher.seen[i].palette;
        if (runs.empty() || (runs.back().palette != p && !(runs.back().palette < 0 && p == 0)))
            runs.push_back({p, i, 0});
        ++runs.back().count;
    }
    ASSERT_EQ(runs.size(), 8u);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(testing::Message() << "stage " << k + 1);
        EXPECT_EQ(runs[2 * k].palette, k + 1);
        EXPECT_EQ(runs[2 * k + 1].palette, -(k + 1));
        // The blue fade's last step is made after its 64th retrace.
        EXPECT_EQ(runs[2 * k + 1].count, k < 3 ? 65u : 64u);
    }
    EXPECT_EQ(runs[0].first, 0u);
    EXPECT_EQ(runs[2].count, 1u);  // one frame on the standing cue

    // A stage ends with the first frame drawn after its cue; the flash
    // follows at the next retrace.
    const uint32_t end_changes[] = {1, 2, 3, 5};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(testing::Message() << "stage " << k + 1);
        const Run& stage = runs[2 * k];
        const double last_shown =
            static_cast<double>(watcher.seen[stage.first + stage.count - 1].time_ns);
        const double cue_ns = static_cast<double>(testing_host::cue_change_time_ns(end_changes[k]));
        if (k != 1) {
            EXPECT_NEAR(last_shown - cue_ns, FRAME_NS, FRAME_NS);
        }
    }

    // Every stage drew into the planes before its fade; stage 2 the one
    // frame of its 32 points, from the reduced sine table.
    ASSERT_EQ(watcher.planes_left.size(), 4u);
    for (const std::vector<uint8_t>& planes : watcher.planes_left)
        EXPECT_TRUE(std::any_of(planes.begin(), planes.end(), [](uint8_t b) { return b != 0; }));
    EXPECT_EQ(watcher.planes_left[1], one_frame_of_stage_2());

    // The scene returns on the blue, the last stage's blobs still there.
    const uint64_t cue_17_ns = testing_host::cue_change_time_ns(5);
    EXPECT_NEAR(static_cast<double>(pc::now_ns() - cue_17_ns), 65 * FRAME_NS, FRAME_NS);
    for (uint32_t c = 0; c < 256; ++c) {
        ASSERT_EQ(pc::vga_dac_colour(static_cast<uint8_t>(c)), (pc::DacColour{10, 0, 40}));
    }
    const std::vector<uint8_t> left = StageWatcher::planes();
    EXPECT_TRUE(std::any_of(left.begin(), left.end(), [](uint8_t b) { return b != 0; }));
}

}  // namespace
