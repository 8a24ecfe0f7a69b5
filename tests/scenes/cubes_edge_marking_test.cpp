// The cube faces' edge markers, facing test, choice of image by colour and the
// XOR fill, observed in the two plane images.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "scenes/cubes/edge_marking.h"
#include "shell/work_buffers.h"

namespace {

using scenes::plane_images;

// Image coordinates. The edge markers take scene coordinates, whose window begins at x 120 and y
// 150, so an end at (130, 160) is column 10, row 10 here.
struct Mark {
    int column, row;
    friend bool operator==(Mark, Mark) = default;
};

bool pixel(scenes::BitplaneImage image, int column, int row) {
    return image[row * 40 + column / 8] & (0x80 >> (column % 8));
}

// Set pixels of one image, by column then row.
std::vector<Mark> marks(scenes::BitplaneImage image) {
    // Going through the columns first puts the marks of an edge in order from left to right, which
    // the tests use when they compare `found[i].column`, the first mark and the last.
    std::vector<Mark> found;
    for (int column = 0; column < 320; ++column) {
        for (int row = 0; row < 200; ++row) {
            if (pixel(image, column, row)) found.push_back({column, row});
        }
    }
    return found;
}

void clear_images() { std::fill(plane_images.begin(), plane_images.end(), uint8_t{0}); }

enum class Marker { plane_0, plane_1, both };

void mark_edge(Marker marker, int x0, int y0, int x1, int y1) {
    // The ends go in through globals, as does the choice of image: 8000 is the size of one image
    // in bytes, so that offset reaches the second. The two-plane marker is run with whatever
    // offset was set before.
    scenes::edge_ends = {static_cast<int16_t>(x0), static_cast<int16_t>(y0),
                         static_cast<int16_t>(x1), static_cast<int16_t>(y1)};
    switch (marker) {
        case Marker::plane_0: scenes::face_plane_offset = 0; scenes::xor_edge_one_plane(); break;
        case Marker::plane_1: scenes::face_plane_offset = 8000; scenes::xor_edge_one_plane(); break;
        case Marker::both: scenes::xor_edge_both_planes(); break;
    }
}

struct EdgeCase {
    const char* name;
    int x0, y0, x1, y1;
    // The left end's column is marked and the right end's is not, so an edge from x 130 to 134
    // gives 4 columns. Two edges that meet end to end then mark their shared column once.
    int first_column, column_count;             // marked columns, one mark each
    std::vector<std::pair<int, int>> rows_at;   // (column, row) samples
};

TEST(EdgeMarker, MarksOnePixelPerColumnClippedToTheWindow) {
    // Rows are rounded down. "up" falls from 162 to 160 over 4 columns, through 162, 161.5, 161
    // and 160.5, which less 150 gives rows 12, 11, 11 and 10. Points above y 150 are held at row
    // 0, not dropped: in "crossing the top" the columns with y 140 to 150 all mark row 0, and x
    // 136, at y 152, marks row 2.
    const std::vector<EdgeCase> cases = {
        {"down", 130, 160, 134, 162, 10, 4, {{10, 10}, {11, 10}, {12, 11}, {13, 11}}},
        {"down, ends swapped", 134, 162, 130, 160, 10, 4, {{10, 10}, {11, 10}, {12, 11}, {13, 11}}},
        {"up", 130, 162, 134, 160, 10, 4, {{10, 12}, {11, 11}, {12, 11}, {13, 10}}},
        {"up by one row", 130, 161, 134, 160, 10, 4, {{10, 11}, {11, 10}, {12, 10}, {13, 10}}},
        // slope 14: 20 skipped columns reach y 152.1875, started on row 152.
        {"left clip drops the fraction", 100, 150, 200, 161, 0, 80,
         {{0, 2}, {8, 2}, {9, 2}, {10, 3}, {79, 10}}},
        {"long left clip", -50, 200, 300, 180, 0, 180, {{0, 41}, {179, 31}}},
        {"long left clip, ends swapped", 300, 180, -50, 200, 0, 180, {{0, 41}, {179, 31}}},
        {"right of column 319", 200, 200, 1000, 210, 80, 240, {{80, 50}, {319, 51}}},
        {"above the window", 130, 100, 140, 120, 10, 10, {{10, 0}, {19, 0}}},
        {"crossing the top", 130, 140, 140, 160, 10, 10, {{10, 0}, {15, 0}, {16, 2}, {19, 8}}},
        {"equal x", 200, 160, 200, 300, 0, 0, {}},
        {"right x at the window's left", 50, 200, 120, 210, 0, 0, {}},
        {"right x one past the window's left", 50, 200, 121, 210, 0, 1, {{0, 59}}},
        // slope 192: one skipped column reaches y 161.5, started on row 161.
        {"left x one left of the window", 119, 160, 129, 175, 0, 9,
         {{0, 11}, {1, 12}, {2, 14}, {8, 23}}},
        {"left x at the window's left", 120, 160, 130, 175, 0, 10, {{0, 10}, {1, 11}, {9, 23}}},
        {"left x past 460", 461, 200, 900, 210, 0, 0, {}},
        {"left x at 460", 460, 200, 900, 210, 0, 0, {}},
    };
    for (const Marker marker : {Marker::plane_0, Marker::plane_1, Marker::both}) {
        for (const EdgeCase& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(static_cast<int>(marker));
            // Marks are XORed in, so anything left from the case before would cancel new marks or
            // mix with them.
            clear_images();
            mark_edge(marker, c.x0, c.y0, c.x1, c.y1);
            // The one-plane markers leave the other image alone; the other
            // marker marks the same pixels in both.
            const scenes::BitplaneImage image =
                marker == Marker::plane_1 ? scenes::plane_1_image : scenes::plane_0_image;
            const scenes::BitplaneImage other =
                marker == Marker::plane_1 ? scenes::plane_0_image : scenes::plane_1_image;
            const std::vector<Mark> found = marks(image);
            EXPECT_EQ(marks(other), marker == Marker::both ? found : std::vector<Mark>{});
            // The size must match before the loop indexes `found`. With the marks in column order,
            // one entry for each expected column also proves that no column has two.
            ASSERT_EQ(found.size(), static_cast<size_t>(c.column_count));
            for (int i = 0; i < c.column_count; ++i) EXPECT_EQ(found[i].column, c.first_column + i);
            for (const auto& [column, row] : c.rows_at) {
                EXPECT_TRUE(pixel(image, column, row))
                    << "column " << column << " row " << row;
            }
        }
    }
}

// Row 199 is the last marked; nothing lands in the other image or past the
// two images in `scene_work_area`.
TEST(EdgeMarker, MarksBelowTheWindowAreDropped) {
    for (const Marker marker : {Marker::plane_0, Marker::plane_1, Marker::both}) {
        SCOPED_TRACE(static_cast<int>(marker));
        std::fill(shell::scene_work_area.begin(), shell::scene_work_area.end(), uint8_t{0});
        // Slope 1 puts columns 10 to 14 on rows 195 to 199 and the other five past the end. Row
        // 200 of the first image would be byte 8000, row 0 of the second, and row 200 of the
        // second would be byte 16000 of the work area, so both places are checked.
        mark_edge(marker, 130, 345, 140, 355);  // rows 195..204
        const scenes::BitplaneImage image =
            marker == Marker::plane_1 ? scenes::plane_1_image : scenes::plane_0_image;
        const scenes::BitplaneImage other =
            marker == Marker::plane_1 ? scenes::plane_0_image : scenes::plane_1_image;
        const std::vector<Mark> found = marks(image);
        ASSERT_EQ(found.size(), 5u);
        EXPECT_EQ(found.front(), (Mark{10, 195}));
        EXPECT_EQ(found.back(), (Mark{14, 199}));
        EXPECT_EQ(marks(other), marker == Marker::both ? found : std::vector<Mark>{});
        EXPECT_TRUE(std::all_of(shell::scene_work_area.begin() + 16000,
                                shell::scene_work_area.end(), [](uint8_t b) { return b == 0; }));
    }
}

// A rectangle's corners counter-clockwise on the screen: top-left,
// bottom-left, bottom-right, top-right, then top-left again.
void set_rectangle(int left, int top, int right, int bottom, uint8_t colour) {
    const auto p = [](int x, int y) {
        return scenes::ProjectedVertex{static_cast<int16_t>(x), static_cast<int16_t>(y)};
    };
    scenes::face_colour = colour;
    // Four edges need five points: the first is repeated so that the last edge closes the outline.
    // The two upright sides mark nothing, which leaves one mark at the top and one at the bottom
    // of each column.
    scenes::face_edges = 4;
    scenes::polygon_points[0] = p(left, top);
    scenes::polygon_points[1] = p(left, bottom);
    scenes::polygon_points[2] = p(right, bottom);
    scenes::polygon_points[3] = p(right, top);
    scenes::polygon_points[4] = p(left, top);
    scenes::facing_points = {scenes::polygon_points[0], scenes::polygon_points[1],
                             scenes::polygon_points[2]};
}

// Plane 0 is the low bit. The result is not the face's colour: colour 2 draws in plane 0 and reads
// as 1, colour 1 draws in plane 1 and reads as 2, and colour 3 draws in both.
int screen_value(int column, int row) {
    return pixel(scenes::plane_0_image, column, row) + 2 * pixel(scenes::plane_1_image, column, row);
}

void fill_both() {
    scenes::xor_fill_image(scenes::plane_0_image);
    scenes::xor_fill_image(scenes::plane_1_image);
}

TEST(CubeFace, FacingTestDrawsAtCrossProductZeroAndBelow) {
    struct Case {
        const char* name;
        std::array<scenes::ProjectedVertex, 3> facing;
        bool drawn;
    };
    const Case cases[] = {
        {"counter-clockwise", {{{130, 160}, {130, 170}, {140, 170}}}, true},
        {"clockwise", {{{130, 160}, {140, 160}, {140, 170}}}, false},
        {"cross 1", {{{130, 160}, {131, 160}, {131, 161}}}, false},
        {"cross -1", {{{130, 160}, {130, 161}, {131, 161}}}, true},
        {"collinear", {{{130, 160}, {135, 165}, {140, 170}}}, true},
        {"one point", {{{130, 160}, {130, 160}, {130, 160}}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_images();
        set_rectangle(130, 160, 140, 170, 2);
        // This has to follow `set_rectangle`, which sets the facing points too. The rectangle
        // stays the same, so only the facing test decides the outcome: (130, 160), (130, 161),
        // (131, 161) gives 0 * 0 - 1 * 1 = -1 and is drawn.
        scenes::facing_points = c.facing;
        scenes::draw_cube_face();
        fill_both();
        EXPECT_EQ(screen_value(15, 15), c.drawn ? 1 : 0);
    }
    // All points in one place: drawn, but no edge marks anything.
    clear_images();
    set_rectangle(130, 160, 130, 160, 3);
    scenes::draw_cube_face();
    EXPECT_TRUE(marks(scenes::plane_0_image).empty());
    EXPECT_TRUE(marks(scenes::plane_1_image).empty());
}

TEST(CubeFace, ColourChoosesTheImagesAndOverlapsCombineByXor) {
    struct Case {
        uint8_t first, second;
        int first_alone, overlap, second_alone;
    };
    // The two images are filled separately, so an overlap XORs the screen values bit by bit:
    // colours 3 and 1 give 3 ^ 2 = 1, and two faces of one colour leave 0.
    const Case cases[] = {
        {1, 2, 2, 3, 1}, {2, 2, 1, 0, 1}, {1, 1, 2, 0, 2}, {3, 3, 3, 0, 3},
        {3, 1, 3, 1, 2}, {0, 7, 2, 1, 3},  // below 2 as 1, above 2 as 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.first} << " over " << int{c.second});
        clear_images();
        set_rectangle(130, 160, 150, 180, c.first);  // columns 10..29, rows 10..29
        scenes::draw_cube_face();
        set_rectangle(140, 170, 160, 190, c.second);  // columns 20..39, rows 20..39
        scenes::draw_cube_face();
        fill_both();
        EXPECT_EQ(screen_value(15, 15), c.first_alone);
        EXPECT_EQ(screen_value(25, 25), c.overlap);
        EXPECT_EQ(screen_value(35, 35), c.second_alone);
        EXPECT_EQ(screen_value(9, 15), 0);
        EXPECT_EQ(screen_value(29, 12), c.first_alone);  // the left edge is in, the right one out
        EXPECT_EQ(screen_value(30, 12), 0);
        EXPECT_EQ(screen_value(15, 9), 0);
        EXPECT_EQ(screen_value(15, 30), 0);  // the lower edge's row is not filled
    }
}

TEST(CubeFace, FacesReachingPastTheWindowFillToItsEdges) {
    clear_images();
    // The top and bottom edges are both held at row 0, so their marks cancel and the face leaves
    // nothing.
    set_rectangle(130, 100, 140, 140, 2);  // wholly above
    scenes::draw_cube_face();
    // The top edge marks row 0 and the bottom edge row 20, so the fill covers rows 0 to 19.
    set_rectangle(150, 100, 160, 170, 2);  // from above the window to row 19
    scenes::draw_cube_face();
    // The bottom edge's marks are dropped, so nothing stops the fill before row 199.
    set_rectangle(170, 300, 180, 400, 2);  // from row 150 to below the window
    scenes::draw_cube_face();
    scenes::xor_fill_image(scenes::plane_0_image);
    for (int row = 0; row < 200; ++row) {
        EXPECT_FALSE(pixel(scenes::plane_0_image, 15, row)) << row;
        EXPECT_EQ(pixel(scenes::plane_0_image, 35, row), row < 20) << row;
        EXPECT_EQ(pixel(scenes::plane_0_image, 55, row), row >= 150) << row;
    }
}

TEST(XorFill, MarksInRowZeroFillTheWholeColumn) {
    clear_images();
    scenes::plane_1_image[0] = 0x81;   // columns 0 and 7
    scenes::plane_1_image[39] = 0x01;  // column 319
    scenes::plane_1_image[40 * 199 + 5] = 0x10;  // a mark in the last row sets only itself
    // Each row is XORed with the filled row above it, so a mark in row 0 carries down through all
    // 200 rows when no second mark in its column ends it.
    scenes::xor_fill_image(scenes::plane_1_image);
    for (int row = 0; row < 200; ++row) {
        EXPECT_EQ(scenes::plane_1_image[40 * row], 0x81) << row;
        EXPECT_EQ(scenes::plane_1_image[40 * row + 39], 0x01) << row;
        EXPECT_EQ(scenes::plane_1_image[40 * row + 5], row == 199 ? 0x10 : 0) << row;
    }
    EXPECT_TRUE(marks(scenes::plane_0_image).empty());
}

// Row 199 has no row below it in its image: filling one image leaves the
// other, and the rest of `scene_work_area`, as they were.
TEST(XorFill, EndsWithTheLastRowOfItsImage) {
    std::fill(shell::scene_work_area.begin(), shell::scene_work_area.end(), uint8_t{0});
    for (const scenes::BitplaneImage image : {scenes::plane_0_image, scenes::plane_1_image})
        std::fill_n(image.begin() + 40 * 199, 4, uint8_t{0xFF});  // columns 0..31
    // The order makes a spill visible: bits running from row 199 of the first image into row 0 of
    // the second would be carried down by the second fill and raise its count above 32.
    scenes::xor_fill_image(scenes::plane_0_image);
    scenes::xor_fill_image(scenes::plane_1_image);
    for (const scenes::BitplaneImage image : {scenes::plane_0_image, scenes::plane_1_image}) {
        const std::vector<Mark> found = marks(image);
        ASSERT_EQ(found.size(), 32u);
        EXPECT_EQ(found.front(), (Mark{0, 199}));
        EXPECT_EQ(found.back(), (Mark{31, 199}));
    }
    // A spill from the second image would land here, as the two images take up the first 16000
    // bytes.
    EXPECT_TRUE(std::all_of(shell::scene_work_area.begin() + 16000, shell::scene_work_area.end(),
                            [](uint8_t b) { return b == 0; }));
}

}  // namespace
