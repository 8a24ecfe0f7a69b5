// Draws the Logo, "KELVORA" in slanted block letters with a chrome gradient
// (sky above the horizon, gold below) and a bevel lit from the top left, a
// dark outline, a drop shadow, a few glints and a dim reflection below; prints it as the carried
// data::LOGO_IMAGE.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

constexpr int WIDTH = 171;
constexpr int HEIGHT = 76;
constexpr int FIRST_COLOUR = 128;
constexpr int BANDS = 11;                                      // gradient steps top to bottom
constexpr int SHADES = 3;                                      // highlight, face, shadow
constexpr int OUTLINE_COLOUR = FIRST_COLOUR + BANDS * SHADES;  // 167
constexpr int DROP_SHADOW_COLOUR = OUTLINE_COLOUR + 1;         // 168
constexpr int GLINT_COLOUR = OUTLINE_COLOUR + 2;               // 163
constexpr int REFLECTION_COLOUR = GLINT_COLOUR + 1;            // 164..169, bright to dim
constexpr int REFLECTION_LEVELS = 6;
constexpr int MAX_COMPONENT = 60;

// Letter geometry in pixels before the slant.
constexpr double LETTER_WIDTH = 20;
constexpr double LETTER_GAP = 3;
constexpr double STROKE = 6;
constexpr double TOP = 5;
constexpr double LETTER_HEIGHT = 46;
constexpr double SLANT = 0.12;  // pixels right per pixel up
constexpr double LEFT = 4;
// The reflection below the letters: a flipped, squashed copy.
constexpr int REFLECTION_TOP = 55;
constexpr double REFLECTION_SQUASH = 2.2;

struct Point {
    double x, y;
};

// A convex polygon given clockwise or anticlockwise.
bool inside_polygon(const std::vector<Point>& polygon, Point p) {
    bool positive = false, negative = false;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const Point a = polygon[i], b = polygon[(i + 1) % polygon.size()];
        const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        if (cross > 0) positive = true;
        if (cross < 0) negative = true;
    }
    return !(positive && negative);
}

std::vector<Point> box(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// Inside a rectangle with rounded corners of radius r.
bool inside_rounded(double x0, double y0, double x1, double y1, double r, Point p) {
    if (p.x < x0 || p.x > x1 || p.y < y0 || p.y > y1) return false;
    const double cx = std::clamp(p.x, x0 + r, x1 - r), cy = std::clamp(p.y, y0 + r, y1 - r);
    return std::hypot(p.x - cx, p.y - cy) <= r;
}

bool inside_ring(double x0, double y0, double x1, double y1, double r, Point p) {
    return inside_rounded(x0, y0, x1, y1, r, p) &&
           !inside_rounded(x0 + STROKE, y0 + STROKE, x1 - STROKE, y1 - STROKE,
                           std::max(r - STROKE, 1.0), p);
}

// Whether point p (letter coordinates: 0..LETTER_WIDTH, 0..LETTER_HEIGHT)
// lies in the letter.
bool inside_letter(char letter, Point p) {
    const double w = LETTER_WIDTH, h = LETTER_HEIGHT, s = STROKE, mid = h / 2;
    auto in = [&](const std::vector<Point>& polygon) { return inside_polygon(polygon, p); };
    switch (letter) {
        case 'K':
            return in(box(0, 0, s, h)) ||
                   in({{s, mid - 5}, {w - s - 1, 0}, {w, 0}, {s + 2.5, mid + 3}}) ||
                   in({{s + 1, mid - 1.5}, {s + 7.5, mid - 1.5}, {w, h}, {w - s - 1.5, h}});
        case 'E':
            return in(box(0, 0, s, h)) || in(box(0, 0, w, s)) ||
                   in(box(0, mid - s / 2, w - 4, mid + s / 2)) || in(box(0, h - s, w, h));
        case 'L':
            return in(box(0, 0, s, h)) || in(box(0, h - s, w, h));
        case 'V':
            return in({{0, 0}, {s + 1, 0}, {w / 2 + 2.5, h}, {w / 2 - 3.5, h}}) ||
                   in({{w - s - 1, 0}, {w, 0}, {w / 2 + 3.5, h}, {w / 2 - 2.5, h}});
        case 'O':
            return inside_ring(0, 0, w, h, 8, p);
        case 'R':
            return in(box(0, 0, s, h)) ||
                   (inside_ring(0, 0, w, mid + s / 2, 7, p) && p.x > s / 2) ||
                   in({{w - s - 4, mid + s / 2 - 1},
                       {w - 2.5, mid + s / 2 - 1},
                       {w, h},
                       {w - s - 1, h}});
        case 'A':
            return (inside_ring(0, 0, w, h + 20, 8, p) && p.y <= h) ||
                   in(box(0, mid + 2, w, mid + 2 + s));
        default:
            return false;
    }
}

using Mask = std::array<std::array<bool, WIDTH>, HEIGHT>;

bool at(const Mask& mask, int x, int y) {
    return x >= 0 && x < WIDTH && y >= 0 && y < HEIGHT && mask[y][x];
}

struct Rgb {
    double r, g, b;
};

Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The chrome gradient at t (0 top .. 1 bottom): pale sky darkening toward a
// horizon just below the middle, then dark bronze brightening to gold.
Rgb chrome(double t) {
    const double horizon = 0.54;
    if (t < horizon) return mix({52, 58, 60}, {10, 22, 48}, std::pow(t / horizon, 1.3));
    return mix({26, 12, 4}, {60, 50, 22}, std::pow((t - horizon) / (1 - horizon), 0.8));
}

}  // namespace

int main() {
    // Letters, slanted: each pixel is sampled at its centre in letter space.
    Mask letters{};
    const char* const text = "KELVORA";
    // Kerning: the V is narrow at its foot, so it and all after it close up.
    constexpr std::array<double, 7> KERN{0, 0, 0, -2.5, -2.5, -2.5, -2.5};
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            const double ly = y + 0.5 - TOP;
            const double shift = (LETTER_HEIGHT - ly) * SLANT;
            for (int i = 0; text[i] != 0; ++i) {
                const double lx =
                    x + 0.5 - LEFT - shift - i * (LETTER_WIDTH + LETTER_GAP) - KERN[i];
                if (lx >= 0 && lx <= LETTER_WIDTH && ly >= 0 && ly <= LETTER_HEIGHT &&
                    inside_letter(text[i], {lx, ly})) {
                    letters[y][x] = true;
                }
            }
        }
    }

    std::array<uint8_t, WIDTH * HEIGHT> pixels{};
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            uint8_t colour = 0;
            if (letters[y][x]) {
                const double t = std::clamp((y + 0.5 - TOP) / LETTER_HEIGHT, 0.0, 0.999);
                const int band = static_cast<int>(t * BANDS);
                // Lit from the top left: an edge facing up or left is bright,
                // one facing down or right dark, within two pixels.
                int shade = 1;
                if (!at(letters, x - 1, y - 1) || !at(letters, x, y - 1) ||
                    !at(letters, x - 1, y) || !at(letters, x - 2, y - 2)) {
                    shade = 0;
                } else if (!at(letters, x + 1, y + 1) || !at(letters, x, y + 1) ||
                           !at(letters, x + 1, y) || !at(letters, x + 2, y + 2)) {
                    shade = 2;
                }
                colour = static_cast<uint8_t>(FIRST_COLOUR + band * SHADES + shade);
            } else {
                bool near = false;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) near = near || at(letters, x + dx, y + dy);
                }
                if (near) {
                    colour = OUTLINE_COLOUR;
                } else if (at(letters, x - 3, y - 3) || at(letters, x - 2, y - 3)) {
                    colour = DROP_SHADOW_COLOUR;
                }
            }
            pixels[y * WIDTH + x] = colour;
        }
    }
    // Glints: small four-pointed stars on a few upper-left corners.
    const std::array<std::array<int, 2>, 3> glints{{{11, 6}, {77, 6}, {145, 6}}};
    for (const auto& g : glints) {
        const int gx = g[0], gy = g[1];
        for (int d = -3; d <= 3; ++d) {
            const int reach = 3 - std::abs(d) / 2;
            if (std::abs(d) <= reach) {
                if (gx + d >= 0 && gx + d < WIDTH) pixels[gy * WIDTH + gx + d] = GLINT_COLOUR;
                if (gy + d >= 0 && gy + d < HEIGHT) pixels[(gy + d) * WIDTH + gx] = GLINT_COLOUR;
            }
        }
    }

    // The reflection: row y below the letters mirrors letter row
    // (REFLECTION_TOP - 1 - y) scaled by the squash, dimmer with distance.
    for (int y = REFLECTION_TOP; y < HEIGHT; ++y) {
        const int distance = y - REFLECTION_TOP;
        const int source = static_cast<int>(TOP + LETTER_HEIGHT - 1 - distance * REFLECTION_SQUASH);
        if (source < 0) break;
        const int level = std::min(REFLECTION_LEVELS - 1,
                                   distance * REFLECTION_LEVELS / (HEIGHT - REFLECTION_TOP));
        for (int x = 0; x < WIDTH; ++x) {
            // The slant is mirrored too: a letter leans the other way below.
            const int sx =
                x - static_cast<int>(std::lround((source - (TOP + LETTER_HEIGHT)) * SLANT * 2));
            if (at(letters, sx, source))
                pixels[y * WIDTH + x] = static_cast<uint8_t>(REFLECTION_COLOUR + level);
        }
    }

    // A one-pixel border of background all round.
    for (int x = 0; x < WIDTH; ++x) pixels[x] = pixels[(HEIGHT - 1) * WIDTH + x] = 0;
    for (int y = 0; y < HEIGHT; ++y) pixels[y * WIDTH] = pixels[y * WIDTH + WIDTH - 1] = 0;

    std::array<uint8_t, 768> palette{};
    auto set = [&](int colour, Rgb c) {
        palette[3 * colour] =
            static_cast<uint8_t>(std::clamp(std::lround(c.r), 0L, long(MAX_COMPONENT)));
        palette[3 * colour + 1] =
            static_cast<uint8_t>(std::clamp(std::lround(c.g), 0L, long(MAX_COMPONENT)));
        palette[3 * colour + 2] =
            static_cast<uint8_t>(std::clamp(std::lround(c.b), 0L, long(MAX_COMPONENT)));
    };
    for (int band = 0; band < BANDS; ++band) {
        const Rgb face = chrome((band + 0.5) / BANDS);
        set(FIRST_COLOUR + band * SHADES, mix(face, {60, 60, 60}, 0.55));
        set(FIRST_COLOUR + band * SHADES + 1, face);
        set(FIRST_COLOUR + band * SHADES + 2, mix(face, {0, 0, 4}, 0.55));
    }
    set(OUTLINE_COLOUR, {6, 8, 22});
    set(DROP_SHADOW_COLOUR, {3, 4, 12});
    set(GLINT_COLOUR, {60, 60, 60});
    for (int level = 0; level < REFLECTION_LEVELS; ++level) {
        set(REFLECTION_COLOUR + level,
            mix({9, 14, 30}, {1, 2, 7}, level / double(REFLECTION_LEVELS - 1)));
    }

    std::printf(
        "// Generated by tools/logo_maker.\n"
        "#include \"data/logo.h\"\n\nnamespace data {\n\nconst LogoImage LOGO_IMAGE{\n    {{\n");
    for (size_t i = 0; i < palette.size(); ++i) {
        std::printf("%s%u,%s", i % 24 == 0 ? "        " : "", palette[i],
                    i % 24 == 23 ? "\n" : " ");
    }
    std::printf("    }},\n    {{\n");
    for (size_t i = 0; i < pixels.size(); ++i) {
        std::printf("%s%u,%s", i % 19 == 0 ? "        " : "", pixels[i],
                    i % 19 == 18 || i + 1 == pixels.size() ? "\n" : " ");
    }
    std::printf("    }},\n};\n\n}  // namespace data\n");
}
