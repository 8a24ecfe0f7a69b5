// asset_maker OUTPUT_DIR [PREVIEW_DIR]: writes KELVORA.MOD and KELVORA.DAT to
// OUTPUT_DIR; with PREVIEW_DIR also writes the two pictures there as PPM files
// for checking by eye.
// asset_maker --cues: prints the files' sizes and the cue schedule the music
// follows, and writes nothing.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "composition.h"
#include "data_file.h"

namespace {

// A path that cannot be opened leaves the stream failed, so the write does nothing and the result
// is false.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Turns one picture of the finished data into a PPM file; chunk is the byte offset of its palette,
// with the pixels right behind it.
bool write_preview(const std::string& path, const std::vector<uint8_t>& data, size_t chunk) {
    using namespace asset_maker;
    std::string header = "P6\n320 200\n255\n";
    std::vector<uint8_t> out(header.begin(), header.end());
    const uint8_t* palette = &data[chunk];
    const uint8_t* pixels = palette + PALETTE_BYTES;
    for (int i = 0; i < PICTURE_BYTES; ++i) {
        // Stretches 6-bit components to 8 bits, rounding down: 63 becomes 255 and 32 becomes 129.
        for (int c = 0; c < 3; ++c)
            out.push_back(static_cast<uint8_t>(palette[pixels[i] * 3 + c] * 255 / 63));
    }
    return write_file(path, out);
}

// Composes the module and measures the cue times from its rows, so the table shows real times that
// can be set against the required gaps.
void print_cue_schedule() {
    using namespace asset_maker;
    const Module module = compose_module();
    std::printf("KELVORA.MOD: %zu bytes, %zu orders, %zu patterns; KELVORA.DAT: %zu bytes\n",
                serialise_module(module).size(), module.orders.size(), module.patterns.size(),
                make_data_file().size());
    std::printf("cue  order/row  time s   gap s  min gap s  reason\n");
    // Starting at zero makes the first cue's gap its distance from the start of playback.
    double previous = 0.0;
    for (const CueMark& mark : CUE_SCHEDULE) {
        double t = cue_time_s(module, mark.order, mark.row);
        std::printf("%3d  %5d/%-3d  %7.2f  %6.2f  %9.2f  %s\n", mark.cue, mark.order, mark.row, t,
                    t - previous, mark.min_gap_s(), mark.reason);
        previous = t;
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace asset_maker;
    // Must come before the usage check, which turns away a first argument that begins with a dash.
    if (argc == 2 && std::string(argv[1]) == "--cues") {
        print_cue_schedule();
        return 0;
    }
    if (argc < 2 || argc > 3 || argv[1][0] == '-') {
        std::cerr << "usage: asset_maker OUTPUT_DIR [PREVIEW_DIR]\n"
                     "       asset_maker --cues\n";
        return 2;
    }
    std::string dir = argv[1];
    // Both files are built in memory first, so an exception while building them leaves the output
    // directory untouched.
    std::vector<uint8_t> mod = serialise_module(compose_module());
    std::vector<uint8_t> dat = make_data_file();
    if (!write_file(dir + "/KELVORA.MOD", mod) || !write_file(dir + "/KELVORA.DAT", dat)) {
        std::cerr << "asset_maker: cannot write to " << dir << "\n";
        return 1;
    }
    if (argc == 3) {
        std::string previews = argv[2];
        // The pictures follow the dot sets: the first palette is at byte 64800, the second at
        // 64800 + 768 + 64000 = 129568. Previews are cut from the same bytes as the data file, so
        // they also check its layout.
        size_t first = 3 * DOT_SET_BYTES;
        if (!write_preview(previews + "/picture_1.ppm", dat, first) ||
            !write_preview(previews + "/picture_2.ppm", dat,
                           first + PALETTE_BYTES + PICTURE_BYTES)) {
            std::cerr << "asset_maker: cannot write previews to " << previews << "\n";
            return 1;
        }
    }
    return 0;
}
