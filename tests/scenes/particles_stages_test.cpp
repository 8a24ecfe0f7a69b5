// The particle scene's stage set-ups and its driver.
#include <gtest/gtest.h>

#include <algorithm>

#include "data/particle_palettes.h"
#include "pc/clock.h"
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

// Stage 1 lays out A, stage 3 B; each sends its palette at once.
TEST(ParticleStages, SetUpsLayOutTheirPointsAndLoadTheirPalette) {
    testing_host::ScriptedPc machine;
    scenes::init_particle_stage_1();
    for (const LayoutRecord& r : TELLING_RECORDS)
        expect_point(scenes::particle_points[r.record], r.a, r.record);
    EXPECT_EQ(pc::vga_dac_colour(95), (pc::DacColour{61, 62, 62}));

    scenes::init_particle_stage_3();
    for (const LayoutRecord& r : TELLING_RECORDS)
        expect_point(scenes::particle_points[r.record], r.b, r.record);
    EXPECT_EQ(scenes::particle_count, 128);
    EXPECT_EQ(pc::vga_dac_colour(255), (pc::DacColour{0, 1, 1}));
}

// Every stage ends on its own cue; the scene ends on the blue fade with the
// last stage's blobs still in video memory.
TEST(ParticleStages, SceneRunsItsFourStagesOnCues14To17) {
    testing_host::ScriptedPc machine;
    // About 2.2 s a stage; each fade takes under one second.
    testing_host::start_cue_script({{40, 14}, {80, 15}, {120, 16}, {160, 17}}, 400);
    ASSERT_NO_THROW(scenes::run_particle_scene());
    const uint64_t cue_17_ns = testing_host::cue_change_time_ns(3);
    ASSERT_NE(cue_17_ns, 0u);
    // The flash's retrace wait and 64 steps after the last frame.
    EXPECT_NEAR(static_cast<double>(pc::now_ns() - cue_17_ns), 65 * 14.268e6, 14.3e6);
    EXPECT_EQ(scenes::particle_count, 64);
    for (uint32_t c = 0; c < 256; ++c) {
        ASSERT_EQ(pc::vga_dac_colour(static_cast<uint8_t>(c)), (pc::DacColour{10, 0, 40}));
    }
    uint32_t drawn = 0;
    for (uint8_t plane = 0; plane < 4; ++plane) {
        for (uint16_t address = 0; address < 32000; ++address)
            drawn += pc::vga_plane_byte(plane, address) != 0;
    }
    EXPECT_GT(drawn, 1000u);
}

}  // namespace
