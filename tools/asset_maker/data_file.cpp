/*
 * Joins three dot sets and two rendered pictures into one byte vector. The order of the appends is
 * itself the layout, since no offsets or tags are written: a part is found by adding up the sizes
 * before it.
 */
#include "data_file.h"

namespace asset_maker {

namespace {

void append_set(std::vector<uint8_t>& out, const DotSet& set) {
    for (const Point3& p : set) {
        for (int16_t v : {p.x, p.y, p.z}) {
            // The cast keeps the bits of a negative value: -2 becomes 0xFFFE and goes out as FE
            // FF.
            auto word = static_cast<uint16_t>(v);
            out.push_back(static_cast<uint8_t>(word & 0xFF));
            out.push_back(static_cast<uint8_t>(word >> 8));
        }
    }
}

void append_picture(std::vector<uint8_t>& out, const Picture& picture) {
    out.insert(out.end(), picture.palette.begin(), picture.palette.end());
    out.insert(out.end(), picture.pixels.begin(), picture.pixels.end());
}

}  // namespace

std::vector<uint8_t> make_data_file() {
    std::vector<uint8_t> out;
    out.reserve(DATA_FILE_BYTES);
    append_set(out, make_sphere_set());
    append_set(out, make_torus_set());
    append_set(out, make_knot_set());
    append_picture(out, render_spheres_picture());
    append_picture(out, render_mandelbrot_picture());
    return out;
}

}  // namespace asset_maker
