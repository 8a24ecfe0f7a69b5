/*
 * Computes two pictures from formulas and reduces each to palette indexes with 6-bit palette
 * components. Both entry points follow one path: a shading function gives a colour for a point of
 * the view, render averages several such points into each 8-bit RGB pixel, and quantise picks the
 * palette and dithers onto it. The sphere scene shades by recursive ray tracing, with sky
 * supplying the colour wherever a ray hits nothing; the Mandelbrot view shades by a smoothed
 * escape count run through a cyclic colour ramp. No mutable state outlives a call.
 */
#include <algorithm>
#include <cmath>
#include <numeric>

#include "data_file.h"
#include "deterministic_math.h"

namespace asset_maker {

namespace {

struct Rgb {
    double r, g, b;
};
Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb operator*(double s, Rgb a) { return {s * a.r, s * a.g, s * a.b}; }
Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
Rgb mix(Rgb a, Rgb b, double t) { return (1.0 - t) * a + t * b; }

struct Vec {
    double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(double s, Vec a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec normalised(Vec a) { return (1.0 / std::sqrt(dot(a, a))) * a; }
Vec cross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// 8-bit colour image before quantisation.
struct Image {
    std::vector<std::array<int, 3>> pixels = std::vector<std::array<int, 3>>(PICTURE_BYTES);
};

int to_byte(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

// Each pixel as the mean of n x n samples; the display shows 320 x 200 at 4:3,
// so a pixel is 1.2 times as tall as it is wide and `shade` takes coordinates
// u in [-1, 1] left to right and v in [-0.75, 0.75] bottom to top.
template <typename Shade>
Image render(int n, Shade shade) {
    Image image;
    for (int y = 0; y < PICTURE_HEIGHT; ++y) {
        for (int x = 0; x < PICTURE_WIDTH; ++x) {
            Rgb sum{0, 0, 0};
            for (int sy = 0; sy < n; ++sy) {
                for (int sx = 0; sx < n; ++sx) {
                    double u = ((x + (sx + 0.5) / n) / PICTURE_WIDTH) * 2.0 - 1.0;
                    double v = (1.0 - (y + (sy + 0.5) / n) / PICTURE_HEIGHT * 2.0) * 0.75;
                    sum = sum + shade(u, v);
                }
            }
            Rgb c = (1.0 / (n * n)) * sum;
            image.pixels[y * PICTURE_WIDTH + x] = {to_byte(c.r), to_byte(c.g), to_byte(c.b)};
        }
    }
    return image;
}

// Median cut to 256 colours, then Floyd-Steinberg error diffusion onto the
// palette in 6-bit components.
Picture quantise(const Image& image) {
    struct Box {
        std::vector<int> members;  // pixel indexes
        int widest_channel = 0;
        int range = 0;
    };
    // Ties keep the earlier channel, and a box of one single colour ends with range 0, which marks
    // it as not worth splitting.
    auto measure = [&](Box& box) {
        box.range = -1;
        for (int c = 0; c < 3; ++c) {
            int lo = 255, hi = 0;
            for (int i : box.members)
                lo = std::min(lo, image.pixels[i][c]), hi = std::max(hi, image.pixels[i][c]);
            if (hi - lo > box.range) box.range = hi - lo, box.widest_channel = c;
        }
    };
    std::vector<Box> boxes(1);
    boxes[0].members.resize(PICTURE_BYTES);
    std::iota(boxes[0].members.begin(), boxes[0].members.end(), 0);
    measure(boxes[0]);
    while (boxes.size() < 256) {
        // Spread is weighted by the root of the population: range 100 over 400 pixels scores 2000
        // and is split before range 200 over 64 pixels, which scores 1600.
        auto score = [](const Box& b) {
            return b.range * std::sqrt(static_cast<double>(b.members.size()));
        };
        auto widest = std::max_element(boxes.begin(), boxes.end(), [&](const Box& a, const Box& b) {
            return score(a) < score(b);
        });
        // A top score of zero means every box holds one colour, so fewer than 256 entries are
        // used. Past this test the box has at least two members, so neither half is empty and the
        // division by the member count below stays defined.
        if (widest->range <= 0) break;
        int channel = widest->widest_channel;
        std::vector<int>& m = widest->members;
        // A stable sort leaves equal values in pixel order, so the cut does not depend on the
        // library's sorting algorithm. Equal values may still land on both sides of it.
        std::stable_sort(m.begin(), m.end(), [&](int a, int b) {
            return image.pixels[a][channel] < image.pixels[b][channel];
        });
        Box upper;
        upper.members.assign(m.begin() + m.size() / 2, m.end());
        m.resize(m.size() / 2);
        // Both halves are measured before the push_back, which may reallocate the vector and leave
        // `widest` and `m` dangling.
        measure(*widest);
        measure(upper);
        boxes.push_back(std::move(upper));
    }

    Picture picture;
    std::vector<std::array<int, 3>> palette8(256, {0, 0, 0});
    for (size_t b = 0; b < boxes.size(); ++b) {
        for (int c = 0; c < 3; ++c) {
            long sum = 0;
            for (int i : boxes[b].members) sum += image.pixels[i][c];
            int mean =
                static_cast<int>((sum + boxes[b].members.size() / 2) / boxes[b].members.size());
            // Rounds to 6 bits and back, so that matching and error use the level the palette can
            // really hold: mean 200 gives 49, which expands to 198.
            int six = (mean * 63 + 127) / 255;
            picture.palette[b * 3 + c] = static_cast<uint8_t>(six);
            palette8[b][c] = (six * 255 + 31) / 63;
        }
    }

    // Errors are carried in sixteenths for the current and the next row.
    std::vector<std::array<int, 3>> error(2 * (PICTURE_WIDTH + 2), {0, 0, 0});
    picture.pixels.resize(PICTURE_BYTES);
    for (int y = 0; y < PICTURE_HEIGHT; ++y) {
        // Two row buffers swap roles by the parity of y. The offset of 1 leaves a spare cell at
        // each end, so x - 1 and x + 1 stay in bounds at the row's edges.
        auto* here = &error[(y % 2) * (PICTURE_WIDTH + 2) + 1];
        auto* below = &error[((y + 1) % 2) * (PICTURE_WIDTH + 2) + 1];
        // This buffer still holds the errors of the row before, already spent, and must be cleared
        // before new ones are added.
        for (int x = -1; x <= PICTURE_WIDTH; ++x) below[x] = {0, 0, 0};
        for (int x = 0; x < PICTURE_WIDTH; ++x) {
            std::array<int, 3> want;
            for (int c = 0; c < 3; ++c) {
                want[c] =
                    std::clamp(image.pixels[y * PICTURE_WIDTH + x][c] + here[x][c] / 16, 0, 255);
            }
            int best = 0;
            long best_distance = -1;
            for (size_t p = 0; p < boxes.size(); ++p) {
                long d = 0;
                for (int c = 0; c < 3; ++c)
                    d += long(want[c] - palette8[p][c]) * (want[c] - palette8[p][c]);
                // Only boxes in use are searched, and the lowest index wins a tie.
                if (best_distance < 0 || d < best_distance)
                    best_distance = d, best = static_cast<int>(p);
            }
            picture.pixels[y * PICTURE_WIDTH + x] = static_cast<uint8_t>(best);
            // The weights 7, 3, 5 and 1 add up to 16, so the whole error is passed on, except what
            // falls off the picture's edges or is lost to clamping and truncation.
            for (int c = 0; c < 3; ++c) {
                int e = want[c] - palette8[best][c];
                here[x + 1][c] += 7 * e;
                below[x - 1][c] += 3 * e;
                below[x][c] += 5 * e;
                below[x + 1][c] += e;
            }
        }
    }
    return picture;
}

// --- the ray-traced picture ---

struct Sphere {
    Vec centre;
    double radius;
    Rgb colour;
    double reflect;  // 0 matte .. 1 mirror
};

// Each centre is as high as its radius, so all the spheres rest on the floor at y = 0.
const Sphere SPHERES[] = {
    {{0.0, 1.25, 1.2}, 1.25, {0.9, 0.92, 0.95}, 0.85},
    {{-2.35, 0.75, 0.2}, 0.75, {0.85, 0.12, 0.08}, 0.25},
    {{2.2, 0.85, -0.1}, 0.85, {0.95, 0.7, 0.2}, 0.45},
    {{0.95, 0.38, -1.5}, 0.38, {0.15, 0.35, 0.9}, 0.2},
    {{-1.05, 0.3, -1.9}, 0.3, {0.2, 0.8, 0.35}, 0.2},
};

// Points towards the sun, at unit length because it is also used as a ray direction.
const Vec SUN = normalised({-0.55, 0.6, -0.45});

// Directions below the horizon get the horizon colour. The square root makes the blue rise
// quickly: up = 0.25 is already half way to the zenith.
Rgb sky(Vec direction) {
    double up = std::max(0.0, direction.y);
    Rgb horizon{1.0, 0.62, 0.38};
    Rgb zenith{0.08, 0.12, 0.38};
    Rgb colour = mix(horizon, zenith, std::sqrt(up));
    double sun = std::max(0.0, dot(direction, SUN));
    double glow = sun * sun;
    glow *= glow;
    glow *= glow;
    glow *= glow;  // sun^16
    return colour + (0.6 * glow) * Rgb{1.0, 0.8, 0.5};
}

struct Hit {
    double distance;
    int sphere;  // -1: the floor
};

// `direction` must have unit length, since the quadratic omits its leading coefficient. With the
// origin 5 from the centre of a sphere of radius 1 and aimed at it, b = -5 and c = 24, giving t =
// 4. Only the nearer root is tried, so a ray starting inside a sphere does not see that sphere. On
// a miss `hit.sphere` stays -2.
bool nearest_hit(Vec origin, Vec direction, Hit& hit) {
    hit = {1e30, -2};
    for (int i = 0; i < static_cast<int>(std::size(SPHERES)); ++i) {
        Vec offset = origin - SPHERES[i].centre;
        double b = dot(offset, direction);
        double c = dot(offset, offset) - SPHERES[i].radius * SPHERES[i].radius;
        double discriminant = b * b - c;
        if (discriminant < 0) continue;
        double t = -b - std::sqrt(discriminant);
        if (t > 1e-4 && t < hit.distance) hit = {t, i};
    }
    // Only descending rays can meet the floor from above; the threshold also avoids dividing by
    // almost zero.
    if (direction.y < -1e-6) {
        double t = -origin.y / direction.y;
        if (t > 1e-4 && t < hit.distance) hit = {t, -1};
    }
    return hit.sphere != -2;
}

Rgb trace(Vec origin, Vec direction, int depth) {
    Hit hit;
    if (!nearest_hit(origin, direction, hit)) return sky(direction);
    Vec point = origin + hit.distance * direction;
    Vec normal;
    Rgb base;
    double reflect;
    if (hit.sphere < 0) {
        normal = {0, 1, 0};
        // Flooring, unlike truncation, keeps the tiles beside zero from merging. At x = -0.5, z =
        // 0.5 the sum is -1, whose remainder is -1, so the tile is dark.
        bool light =
            (static_cast<long>(std::floor(point.x)) + static_cast<long>(std::floor(point.z))) % 2 ==
            0;
        base = light ? Rgb{0.9, 0.88, 0.8} : Rgb{0.12, 0.1, 0.22};
        reflect = 0.25;
    } else {
        const Sphere& s = SPHERES[hit.sphere];
        normal = (1.0 / s.radius) * (point - s.centre);
        base = s.colour;
        reflect = s.reflect;
    }
    Hit blocker;
    // The start is lifted off the surface so that rounding does not make it shadow itself. Any hit
    // blocks the sun, at whatever distance.
    bool lit = !nearest_hit(point + 1e-3 * normal, SUN, blocker);
    double diffuse = lit ? std::max(0.0, dot(normal, SUN)) : 0.0;
    Rgb ambient = 0.18 * mix(Rgb{0.5, 0.4, 0.45}, Rgb{0.3, 0.35, 0.6}, 0.5 + 0.5 * normal.y);
    Rgb colour = base * (ambient + (0.95 * diffuse) * Rgb{1.0, 0.9, 0.75});
    Vec mirrored = direction - (2.0 * dot(direction, normal)) * normal;
    if (lit) {
        double highlight = std::max(0.0, dot(mirrored, SUN));
        for (int i = 0; i < 6; ++i) highlight *= highlight;  // ^64
        colour = colour + (0.9 * highlight) * Rgb{1.0, 0.95, 0.85};
    }
    // Depth runs from 0 to 4, so a view ray is followed by at most four reflections, which bounds
    // the recursion between facing mirrors.
    if (depth < 4 && reflect > 0) {
        colour = mix(colour, trace(point + 1e-3 * normal, mirrored, depth + 1), reflect);
    }
    // Haze comes last so that it also veils the floor's reflections, and it fades towards the sky
    // at the horizon, hiding the floor's far edge.
    if (hit.sphere < 0) {
        double haze = 1.0 - det_exp(-hit.distance / 28.0);
        colour = mix(colour, sky({direction.x, 0.0, direction.z}), haze);
    }
    return colour;
}

// --- the Mandelbrot picture ---

Rgb band_colour(double position) {
    static const Rgb stops[] = {{0.0, 0.03, 0.2}, {0.1, 0.35, 0.75}, {0.95, 0.97, 1.0},
                                {1.0, 0.7, 0.1},  {0.5, 0.1, 0.05},  {0.0, 0.03, 0.2}};
    double p = (position - std::floor(position)) * 5.0;
    int i = static_cast<int>(p);
    return mix(stops[i], stops[i + 1], p - i);
}

}  // namespace

Picture render_spheres_picture() {
    const Vec eye{0.4, 2.1, -6.4};
    const Vec forward = normalised(Vec{0.0, 0.85, 0.3} - eye);
    const Vec right = normalised(cross({0, 1, 0}, forward));
    // Needs no normalising, as `forward` and `right` are perpendicular unit vectors.
    const Vec up = cross(forward, right);
    constexpr double HALF_WIDTH = 0.62;  // tangent of half the horizontal view
    return quantise(render(3, [&](double u, double v) {
        // One scale serves both axes because v already spans only three quarters of u's range.
        Vec direction = normalised(forward + (u * HALF_WIDTH) * right + (v * HALF_WIDTH) * up);
        return trace(eye, direction, 0);
    }));
}

Picture render_mandelbrot_picture() {
    constexpr double CENTRE_RE = -0.7436447860;
    constexpr double CENTRE_IM = 0.1318252536;
    constexpr double HALF_WIDTH = 0.0045;
    constexpr int MAX_ITERATIONS = 1500;
    return quantise(render(2, [&](double u, double v) {
        double cr = CENTRE_RE + u * HALF_WIDTH;
        double ci = CENTRE_IM + v * HALF_WIDTH;
        double zr = 0, zi = 0;
        int n = 0;
        // Escape is certain once the magnitude passes 2; running on to 16 makes the fractional
        // count below more accurate.
        for (; n < MAX_ITERATIONS && zr * zr + zi * zi < 256.0; ++n) {
            // The new real part waits in `t` because the imaginary part still needs the old one.
            double t = zr * zr - zi * zi + cr;
            zi = 2 * zr * zi + ci;
            zr = t;
        }
        // Points that never escaped must leave here, as the nested logarithm is meant for large
        // magnitudes.
        if (n == MAX_ITERATIONS) return Rgb{0, 0, 0};
        // The fractional escape count smooths the bands.
        double smooth = n + 1 - det_log2(0.5 * det_log2(zr * zr + zi * zi));
        // The square root widens the bands as counts grow: a count of 100 gives position 3.5, and
        // 400 gives 7.
        return band_colour(std::sqrt(smooth) * 0.35);
    }));
}

}  // namespace asset_maker
