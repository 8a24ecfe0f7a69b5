/*
 * Turns a table of two-bar plans into a four-channel tracker module whose cue effects fall at
 * fixed times. Each plan names chords, drum bars, playing styles and melody as short strings,
 * which SongWriter parses into pattern cells, one instrument role per channel. The halves have to
 * be written in song order, because a ringing chord or lead note carries over from one to the
 * next. Cues go in after all the notes, and patterns are merged after that. compose_module then
 * follows the finished module as a player would and throws if a cue has drifted from its intended
 * time.
 */
#include "composition.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "instruments.h"

namespace asset_maker {

// Fixed durations behind the gaps: fades of 65 or 66 frames, morphs of n
// morph-task calls 10 interrupts apart, the camera flight of 4056 interrupts,
// the cube scene's 236 passes to arrive and 201 to leave, the ball scene's
// 200-frame slide-in, the tunnel's two retraces per frame.
const std::array<CueMark, CUE_COUNT> CUE_SCHEDULE = {{
    {1, 0, 32, 3.88, 0, 0, "dot scene set-up, then the logo fades out"},
    {2, 1, 0, 7.72, 66, 0, "logo fade 65 frames + palette frame"},
    {3, 2, 0, 15.40, 0, 4056, "camera flight (170 calls x 24 interrupts)"},
    {4, 3, 0, 23.08, 1, 1600, "morph 160 to the curved grid"},
    {5, 4, 0, 30.76, 1, 1200, "morph 120 to the flat grid"},
    {6, 5, 0, 38.44, 1, 0, "rippled caption, one frame"},
    {7, 6, 32, 49.95, 1, 2900, "morph 290 back to the first shape"},
    {8, 8, 0, 61.47, 1, 550, "morph 55 to the second shape"},
    {9, 10, 0, 76.83, 1, 600, "morph 60 to the third shape"},
    {10, 10, 48, 82.59, 33, 0, "first picture: white, fade-in 32 frames"},
    {11, 11, 0, 84.51, 0, 32, "second picture's pixels read"},
    {12, 11, 32, 88.35, 33, 0, "second picture fades in (12 is not waited for)"},
    {13, 12, 0, 92.19, 0, 0, "wait for 13 follows the fade-in"},
    {14, 14, 0, 107.54, 67, 0, "flash and fade 66 frames, particle set-up"},
    {15, 15, 32, 119.06, 67, 0, "flash and fade 66 frames, first frame"},
    {16, 17, 0, 130.58, 67, 0, "flash and fade 66 frames, first frame"},
    {17, 18, 32, 142.10, 67, 0, "flash and fade 66 frames, first frame"},
    {18, 23, 32, 180.49, 301, 0, "fade to blue 65 + cubes arrive in 236 passes"},
    {19, 28, 0, 215.05, 401, 0, "cube exit 201 passes + ball slide-in 200"},
    {20, 32, 0, 245.76, 36, 0, "palette cycle 33 + ramp + one tunnel frame"},
    {21, 33, 0, 253.44, 132, 0, "tunnel shrink 64 x 2 retraces + logo 4"},
    {22, 33, 32, 257.28, 66, 0, "closing flash and fade 66 frames"},
}};

namespace {

// Two halves fill a pattern and two bars fill a half. Each character of a drum or bass string is
// one row, so a bar string has 16 of them.
constexpr int HALF_ROWS = 32;
constexpr int BAR_ROWS = 16;
constexpr uint8_t DRUM_NOTE = 24;      // C-3: drums at their recorded rate
// Five semitones under DRUM_NOTE, so the same kick sample plays slower and deeper.
constexpr uint8_t LOW_KICK_NOTE = 19;  // G-2
// The sample offset effect counts in units of 256 bytes. Starting a pad here skips its attack, so
// the chord enters at full level instead of swelling.
constexpr uint8_t PAD_FULL_OFFSET = PAD_ATTACK_BYTES / 256;

// Left unscoped so that the values index the cells of a row directly.
enum Channel { DRUMS = 0, BASS_CH = 1, CHORDS = 2, MELODY = 3 };

enum class Bass { NONE, LONG, PULSE, GROOVE, HALF, DRIVE };
// SWELL and HOLD leave a chord ringing that the next bar or half may simply continue; STABS and
// ARP end that, so a chord after them is always struck anew.
enum class Pad { NONE, SWELL, HOLD, STABS, ARP };

// Half a pattern (two bars): its chords, drums, bass and chord styles and
// melody, one bar string per bar.
struct Half {
    // The names are split at white space and both must be present: an empty name makes parse_chord
    // throw.
    const char* chords;  // two chord names, one per bar
    const char* drums[2];
    Bass bass;
    Pad pad;
    // The two bars rest together: only the first pointer is tested before both are read.
    const char* lead[2];  // nullptr: the lead rests
    bool drop = false;    // the bass slides down out of its last note
};

using Theme = std::array<const char*, 4>;

// Drum bars, one step per row. k kick, l low kick, s snare, g ghost snare,
// d snare delayed by 3 ticks, r/R/T snare retriggered 2/3/6 times in its row,
// h hat, o open hat, c crash with kick, . nothing.
constexpr const char* SILENT = "................";
constexpr const char* FLOOR = "k.h.k.h.k.h.k.h.";
constexpr const char* FLOOR_IN = "c.h.k.h.k.h.k.h.";
constexpr const char* FLOOR_TURN = "k.h.k.h.k.h.s.ss";
constexpr const char* GROOVE = "k.h.s.h.k.hks.h.";
constexpr const char* GROOVE_IN = "c.h.s.h.k.hks.h.";
constexpr const char* GROOVE2 = "k.h.s.hkk.h.s.hd";
constexpr const char* GROOVE2_IN = "c.h.s.hkk.h.s.hd";
// The fill tightens by retriggering: single snares, then two hits a row for r, then three for R.
constexpr const char* FILL = "k.h.s.h.s.ssrrRR";
constexpr const char* FILL2 = "s.s.ssssrrrrRRTT";
constexpr const char* BUILD = "k.h.k.h.s.h.s.h.";
constexpr const char* BUILD_END = "s.s.s.s.ssssrrRT";
constexpr const char* SPARSE = "k.......h.......";
constexpr const char* SPARSE_IN = "c.......h.......";
constexpr const char* SPARSE_GHOST = "k.......h...g.g.";
constexpr const char* SPARSE_TURN = "k.......h.h.hhhh";
constexpr const char* SPARSE_PUSH = "k.....k.h...s.ss";
constexpr const char* SOFT_HATS = "....h.......h...";
constexpr const char* SOFT_IN = "c...h.......h...";
constexpr const char* SOFT_KICK = "....h...k...h...";
constexpr const char* SOFT_TURN = "....h...s.s.rrRR";
constexpr const char* CRASH_ONLY = "c...............";
constexpr const char* LOW_PULSE = "l.......l.......";
constexpr const char* LOW_HATS = "l.......l...h.h.";
constexpr const char* HALFTIME = "k.h.h.h.s.h.h.h.";
constexpr const char* HALFTIME_IN = "c.h.h.h.s.h.h.h.";
constexpr const char* HALFTIME2 = "k.h.h.hks.h.h.hk";
constexpr const char* HALFTIME_FILL = "k.h.h.h.s.h.srRR";
constexpr const char* TUNNEL = "k.hhs.hhk.hhs.hh";
constexpr const char* TUNNEL_IN = "c.hhs.hhk.hhs.hh";
constexpr const char* TUNNEL_FILL = "k.hhs.hhs.ssrrRR";
constexpr const char* INTRO_LEAD_IN = "............g.gg";
constexpr const char* CLOSING_ROLL = "........s.s.rrRT";

// Melodies, one bar per string: note:rows, '-' a rest, '^' glides into the
// note, '!' cuts it short, '/' bends it up.
constexpr Theme THEME_A = {"A4:4 C5:4 E5:6 D5:2", "C5:4 A4:4 F4:8", "G4:4 C5:4 E5:4 G5:4",
                           "F5:6 E5:2 D5:8"};
constexpr Theme THEME_A2 = {"A4:4 C5:4 E5:6 G5:2", "A5:6 G5:2 F5:4 E5:4",
                            "E5:4 D5:2 C5:2 D5:4 E5:4", "D5:8 B4:4 G4:4"};
// The row counts of a bar must add up to 16, rests included; the first bar here is eight tokens of
// 2 rows. write_lead throws on any other sum.
constexpr Theme THEME_B = {
    "E5:2! E5:2! -:2 E5:2! D5:2 C5:2 D5:2 E5:2", "F5:2! F5:2! -:2 F5:2! E5:2 C5:2 A4:4",
    "G4:2 C5:2 E5:2 G5:2 E5:2 C5:2 E5:4", "D5:2! D5:2! B4:2 G4:2 B4:2 D5:2 G5:2/ -:2"};
constexpr Theme PICTURE_1 = {"A5:12 G5:4", "B5:8 ^D5:8", "E5:12 G5:4", "A5:16"};
constexpr Theme PICTURE_2 = {"F5:8 A5:8", "G5:8 B5:4 A5:4", "G5:8 E5:8", "E5:16"};
constexpr Theme THEME_C = {"A4:2 B4:2 C5:2 E5:4 D5:2 C5:2 B4:2", "B4:4 D5:4 G5:6 F5:2",
                           "A5:4 G5:2 F5:2 E5:4 D5:2 C5:2", "B4:4 G#4:4 E4:4 G#4:2 B4:2"};
constexpr Theme THEME_C2 = {"E5:4 A5:6 G5:2 E5:4", "D5:4 G5:6 F5:2 D5:4",
                            "C5:4 F5:4 A5:4 G5:2 F5:2", "E5:6 D5:2 B4:4 G#4:4"};
constexpr Theme THEME_D = {"D5:8 ^F5:8", "^D5:8 F5:4 G5:4", "E5:8 ^G5:8", "^E5:12 -:4"};
constexpr Theme THEME_D2 = {"A5:8 ^F5:8", "^D5:12 C5:4", "E5:6 D5:2 C5:4 E5:4", "A4:16"};
constexpr Theme SEQUENCE = {"A4:2! E5:2! A5:2! E5:2! C5:2! E5:2! A5:2! E5:2!",
                            "G4:2! E5:2! G5:2! E5:2! C5:2! E5:2! G5:2! E5:2!",
                            "F4:2! C5:2! F5:2! C5:2! A4:2! C5:2! F5:2! C5:2!",
                            "G4:2! D5:2! G5:2! D5:2! B4:2! D5:2! G5:2! D5:2!"};
constexpr Theme THEME_T = {"E5:6 A5:6 G5:4", "E5:8 C5:4 D5:4", "C5:6 F5:6 E5:4", "D5:8 B4:4 G4:4"};
constexpr Theme CLOSING = {"C5:12 A4:4", "B4:8 D5:8", "E5:16", "E5:8 -:8"};

// These pick two bars of a four-bar theme as the initializer of Half::lead, so a theme spans two
// consecutive halves. They are undefined again right after the table.
#define FIRST(theme) \
    { theme[0], theme[1] }
#define SECOND(theme) \
    { theme[2], theme[3] }
#define NO_LEAD \
    { nullptr, nullptr }

// Orders 0..32, two halves each; order 33 is the closing chord, written apart.
// Scenes: 0 logo; 1-9 dots; 10-11 pictures; 12-18a particles; 18b-23a cubes;
// 23b-27 balls; 28-31 tunnel; 32 tunnel exit and logo.
const Half HALVES[] = {
    // 0: the logo; cue 1 in the second half
    {"Am Am", {SILENT, SILENT}, Bass::NONE, Pad::SWELL, NO_LEAD},
    {"F F", {SILENT, INTRO_LEAD_IN}, Bass::LONG, Pad::SWELL, NO_LEAD},
    // 1: camera flight
    {"Am F", {FLOOR_IN, FLOOR}, Bass::PULSE, Pad::HOLD, NO_LEAD},
    {"C G", {FLOOR, FLOOR_TURN}, Bass::PULSE, Pad::HOLD, NO_LEAD},
    // 2-3: the first shape, the curved grid
    {"Am F", {GROOVE_IN, GROOVE}, Bass::GROOVE, Pad::HOLD, FIRST(THEME_A)},
    {"C G", {GROOVE, GROOVE}, Bass::GROOVE, Pad::HOLD, SECOND(THEME_A)},
    {"Am F", {GROOVE_IN, GROOVE}, Bass::GROOVE, Pad::HOLD, FIRST(THEME_A2)},
    {"C G", {GROOVE, FILL}, Bass::GROOVE, Pad::HOLD, SECOND(THEME_A2), true},
    // 4: the rippled caption, a breakdown
    {"Am F", {SPARSE_IN, SPARSE_GHOST}, Bass::LONG, Pad::ARP, NO_LEAD},
    {"C G", {SPARSE, SPARSE_TURN}, Bass::LONG, Pad::ARP, NO_LEAD},
    // 5: the caption turns, a build
    {"Am F", {FLOOR_IN, FLOOR}, Bass::PULSE, Pad::HOLD, FIRST(THEME_B)},
    {"C G", {BUILD, BUILD_END}, Bass::PULSE, Pad::HOLD, SECOND(THEME_B)},
    // 6-7: back to the first shape (cue 7 in the second half of 6)
    {"Am F", {GROOVE2_IN, GROOVE2}, Bass::GROOVE, Pad::HOLD, FIRST(THEME_A)},
    {"C G", {GROOVE2_IN, GROOVE2}, Bass::GROOVE, Pad::HOLD, SECOND(THEME_A)},
    {"Am F", {GROOVE2, GROOVE2}, Bass::GROOVE, Pad::STABS, FIRST(THEME_A2)},
    {"C G", {GROOVE2, FILL}, Bass::GROOVE, Pad::STABS, SECOND(THEME_A2)},
    // 8-9: the second and third shapes
    {"Am F", {GROOVE_IN, GROOVE}, Bass::GROOVE, Pad::HOLD, FIRST(THEME_B)},
    {"C G", {GROOVE, GROOVE}, Bass::GROOVE, Pad::HOLD, SECOND(THEME_B)},
    {"Am F", {GROOVE, GROOVE2}, Bass::GROOVE, Pad::STABS, FIRST(THEME_A2)},
    {"C G", {GROOVE, FILL2}, Bass::GROOVE, Pad::HOLD, SECOND(THEME_A2), true},
    // 10-11: the pictures (cue 10 late in 10, cues 11 and 12 in 11)
    {"F G", {SOFT_IN, SOFT_HATS}, Bass::LONG, Pad::ARP, FIRST(PICTURE_1)},
    {"Em Am", {SOFT_HATS, SOFT_HATS}, Bass::LONG, Pad::ARP, SECOND(PICTURE_1)},
    {"F G", {SOFT_IN, SOFT_HATS}, Bass::LONG, Pad::ARP, FIRST(PICTURE_2)},
    {"Em Am", {SOFT_KICK, SOFT_TURN}, Bass::LONG, Pad::ARP, SECOND(PICTURE_2)},
    // 12-13: particles, first stage
    {"Am G", {GROOVE_IN, GROOVE}, Bass::GROOVE, Pad::STABS, FIRST(THEME_C)},
    {"F E", {GROOVE, GROOVE}, Bass::GROOVE, Pad::STABS, SECOND(THEME_C)},
    {"Am G", {GROOVE, GROOVE}, Bass::GROOVE, Pad::STABS, FIRST(THEME_C2)},
    {"F E", {GROOVE, FILL}, Bass::GROOVE, Pad::STABS, SECOND(THEME_C2), true},
    // 14-15a: second stage, sparse
    {"Am G", {SPARSE_IN, SPARSE_GHOST}, Bass::LONG, Pad::ARP, NO_LEAD},
    {"F E", {SPARSE, SPARSE_TURN}, Bass::LONG, Pad::ARP, NO_LEAD},
    {"Am G", {SPARSE, SPARSE_PUSH}, Bass::LONG, Pad::ARP, NO_LEAD},
    // 15b-16: third stage
    {"F E", {FLOOR_IN, FLOOR}, Bass::PULSE, Pad::HOLD, SECOND(THEME_C)},
    {"Am G", {FLOOR, FLOOR}, Bass::PULSE, Pad::HOLD, FIRST(THEME_C2)},
    {"F E", {BUILD, FILL}, Bass::PULSE, Pad::HOLD, SECOND(THEME_C2)},
    // 17-18a: fourth stage
    {"Am G", {GROOVE2_IN, GROOVE2}, Bass::GROOVE, Pad::STABS, FIRST(THEME_C)},
    {"F E", {GROOVE2, GROOVE2}, Bass::GROOVE, Pad::STABS, SECOND(THEME_C)},
    {"Am G", {GROOVE2, FILL}, Bass::GROOVE, Pad::STABS, FIRST(THEME_C2), true},
    // 18b-23a: the cubes, half time in D minor
    {"Dm Bb", {CRASH_ONLY, SILENT}, Bass::LONG, Pad::SWELL, NO_LEAD},
    {"C Am", {LOW_PULSE, LOW_HATS}, Bass::LONG, Pad::SWELL, NO_LEAD},
    {"Dm Bb", {HALFTIME_IN, HALFTIME2}, Bass::HALF, Pad::HOLD, FIRST(THEME_D)},
    {"C Am", {HALFTIME, HALFTIME2}, Bass::HALF, Pad::HOLD, SECOND(THEME_D)},
    {"Dm Bb", {HALFTIME, HALFTIME2}, Bass::HALF, Pad::HOLD, FIRST(THEME_D2)},
    {"C Am", {HALFTIME, HALFTIME_FILL}, Bass::HALF, Pad::HOLD, SECOND(THEME_D2)},
    {"Dm Bb", {HALFTIME_IN, HALFTIME2}, Bass::HALF, Pad::STABS, FIRST(THEME_D)},
    {"C Am", {HALFTIME, HALFTIME2}, Bass::HALF, Pad::STABS, SECOND(THEME_D)},
    {"Dm Bb", {HALFTIME, HALFTIME2}, Bass::HALF, Pad::HOLD, FIRST(THEME_D2)},
    {"C Am", {HALFTIME, HALFTIME_FILL}, Bass::HALF, Pad::HOLD, SECOND(THEME_D2), true},
    // 23b-27: the balls, the main theme again
    {"Am F", {GROOVE_IN, GROOVE}, Bass::GROOVE, Pad::HOLD, FIRST(THEME_A)},
    {"C G", {GROOVE, GROOVE}, Bass::GROOVE, Pad::HOLD, SECOND(THEME_A)},
    {"Am F", {GROOVE, GROOVE}, Bass::GROOVE, Pad::HOLD, FIRST(THEME_A2)},
    {"C G", {GROOVE, FILL}, Bass::GROOVE, Pad::HOLD, SECOND(THEME_A2)},
    {"Am F", {GROOVE2_IN, GROOVE2}, Bass::GROOVE, Pad::STABS, FIRST(THEME_B)},
    {"C G", {GROOVE2, GROOVE2}, Bass::GROOVE, Pad::STABS, SECOND(THEME_B)},
    {"Am F", {GROOVE2, GROOVE2}, Bass::GROOVE, Pad::HOLD, FIRST(THEME_A)},
    {"C G", {GROOVE2, GROOVE2}, Bass::GROOVE, Pad::HOLD, SECOND(THEME_A)},
    {"Am F", {GROOVE, FILL2}, Bass::GROOVE, Pad::HOLD, FIRST(THEME_A2), true},
    // 28-31: the tunnel
    {"Am Am", {TUNNEL_IN, TUNNEL}, Bass::DRIVE, Pad::HOLD, FIRST(SEQUENCE)},
    {"F G", {TUNNEL, TUNNEL}, Bass::DRIVE, Pad::HOLD, SECOND(SEQUENCE)},
    {"Am Am", {TUNNEL, TUNNEL}, Bass::DRIVE, Pad::STABS, FIRST(SEQUENCE)},
    {"F G", {TUNNEL, TUNNEL_FILL}, Bass::DRIVE, Pad::STABS, SECOND(SEQUENCE)},
    {"Am Am", {TUNNEL_IN, TUNNEL}, Bass::DRIVE, Pad::HOLD, FIRST(THEME_T)},
    {"F G", {TUNNEL, TUNNEL}, Bass::DRIVE, Pad::HOLD, SECOND(THEME_T)},
    {"Am Am", {TUNNEL, TUNNEL}, Bass::DRIVE, Pad::STABS, FIRST(THEME_T)},
    {"F G", {TUNNEL, FILL2}, Bass::DRIVE, Pad::STABS, SECOND(SEQUENCE), true},
    // 32: the tunnel shrinks, the logo stands
    {"F G", {CRASH_ONLY, SILENT}, Bass::LONG, Pad::SWELL, FIRST(CLOSING)},
    {"Am Am", {SILENT, CLOSING_ROLL}, Bass::LONG, Pad::SWELL, SECOND(CLOSING)},
};

#undef FIRST
#undef SECOND
#undef NO_LEAD

// Orders 0 to 32 need 66 halves. One too few would leave half a pattern empty, and one too many
// would run into the order kept for the closing chord.
static_assert(sizeof(HALVES) / sizeof(HALVES[0]) == 2 * (SONG_ORDERS - 1));

struct Chord {
    int pitch_class;  // 0 = C
    bool minor;
    // write_chords relies on this comparison, through !=, to tell whether the chord already
    // ringing is the one wanted next.
    bool operator==(const Chord&) const = default;
};

int letter_pitch_class(char letter) {
    // Indexed from A while the values count from C, so 'C' is at index 2 and gives 0.
    static const int classes[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (letter < 'A' || letter > 'G') throw std::runtime_error("bad note letter");
    return classes[letter - 'A'];
}

// "A", "Bb", "F#m": letter, accidental, minor mark.
Chord parse_chord(std::string_view name) {
    int pc = letter_pitch_class(name.at(0));
    size_t i = 1;
    // A flat adds 11 instead of taking 1 away, so the remainder below never sees a negative
    // number: "Bb" is 11 + 11 = 22, which gives 10. The minor mark is looked for only after the
    // accidental, so "F#m" gives 6 and minor.
    if (i < name.size() && name[i] == 'b') pc += 11, ++i;
    if (i < name.size() && name[i] == '#') pc += 1, ++i;
    bool minor = i < name.size() && name[i] == 'm';
    return {pc % 12, minor};
}

// "G#4" as a MIDI note number (C4 = 60).
int parse_note(std::string_view name) {
    int pc = letter_pitch_class(name.at(0));
    size_t i = 1;
    // The class is not wrapped to 0..11 here, so that an accidental can cross the octave line and
    // still give the right number. "G#4" is (4 + 1) * 12 + 8 = 68. A name without an octave
    // throws, from at() or from stoi.
    if (name.at(i) == '#') pc += 1, ++i;
    if (name.at(i) == 'b') pc -= 1, ++i;
    int octave = std::stoi(std::string(name.substr(i)));
    return (octave + 1) * 12 + pc;
}

// Turns a MIDI number into an index counted from the lowest note of an instrument. Instruments
// have different lowest notes, so the same index means different pitches on different samples. A
// note outside the table throws here rather than wrapping in the narrowing cast.
uint8_t note_index(int midi, int lowest_midi) {
    int index = midi - lowest_midi;
    if (index < 0 || index >= NOTE_COUNT) throw std::runtime_error("note out of range");
    return static_cast<uint8_t>(index);
}

// Chord roots placed in each instrument's comfortable octave.
int bass_root_midi(const Chord& c) { return 28 + (c.pitch_class - 4 + 12) % 12; }   // E1..D#2
// Adding 12 before the remainder keeps it positive for classes below the lowest one: C gives (0 -
// 5 + 12) % 12 = 7, so 41 + 7 = 48, while F stays at 41. The bass and pluck versions work the same
// way.
int pad_root_midi(const Chord& c) { return 41 + (c.pitch_class - 5 + 12) % 12; }    // F2..E3
int pluck_root_midi(const Chord& c) { return 57 + (c.pitch_class - 9 + 12) % 12; }  // A3..G#4

// Builds the song as one pattern per order, with cells addressed by half. Call write_half for
// rising half numbers, then write_closing_chord, then place_cues, then finish. The note writers
// replace whole cells, so a cue placed before them could be lost, and finish copies the patterns
// as they stand.
class SongWriter {
  public:
    // All patterns exist from the start, so the writers address cells in place and rows nobody
    // writes stay empty.
    SongWriter() : orders_(SONG_ORDERS) {}

    void write_half(int half, const Half& plan) {
        std::istringstream names(plan.chords);
        std::string first, second;
        names >> first >> second;
        Chord chords[2] = {parse_chord(first), parse_chord(second)};
        // The four writers use a channel each, so they cannot overwrite one another.
        write_drums(half, plan.drums);
        write_bass(half, chords, plan.bass, plan.drop);
        write_chords(half, chords, plan.pad);
        write_lead(half, plan.lead);
    }

    // The last order: the final chord on cue 21, fading out before cue 22,
    // then a break back to the start of the song.
    void write_closing_chord(int order) {
        // Pitch class 9 is A, counted from C.
        const Chord a_minor{9, true};
        Pattern& p = orders_[order];
        p.rows[0][DRUMS] = {CRASH, DRUM_NOTE, 0, 0};
        p.rows[0][BASS_CH] = {BASS, note_index(bass_root_midi(a_minor), BASS_LOWEST_MIDI), 0, 0};
        p.rows[0][CHORDS] = {PAD_MINOR, note_index(pad_root_midi(a_minor), PAD_LOWEST_MIDI),
                             FX_SAMPLE_OFFSET, PAD_FULL_OFFSET};
        p.rows[0][MELODY] = {LEAD, note_index(69, LEAD_LOWEST_MIDI), 0, 0};
        // Nine rows, 3 to 27, each lower the volume by 1 on their later ticks. At five later ticks
        // a row that is 45 steps, and the zero volume from row 30 removes whatever is left.
        for (int row = 3; row < 30; row += 3) {
            p.rows[row][BASS_CH] = {0, NO_NOTE, FX_VOLUME_SLIDE, 0x01};
            p.rows[row][CHORDS] = {0, NO_NOTE, FX_VOLUME_SLIDE, 0x01};
            // Effect 6 goes on with the speed and depth of the last vibrato, here the 0x62 of the
            // held E5 in CLOSING, so its parameter carries only the slide.
            p.rows[row][MELODY] = {0, NO_NOTE, 0x6, 0x01};  // vibrato while it fades
        }
        // These rows fill the effect column of three channels, and cue 22 falls on row 32, so
        // DRUMS has to stay free there.
        for (int row = 30; row < 34; ++row) {
            p.rows[row][BASS_CH] = {0, NO_NOTE, FX_SET_VOLUME, 0};
            p.rows[row][CHORDS] = {0, NO_NOTE, FX_SET_VOLUME, 0};
            p.rows[row][MELODY] = {0, NO_NOTE, FX_SET_VOLUME, 0};
        }
        // Rows 41 to 63 are never played, so a cue put there would make cue_time_s throw.
        p.rows[40][DRUMS] = {0, NO_NOTE, FX_PATTERN_BREAK, 0};
    }

    // Puts each cue's effect 8 on a channel whose cell has no other effect.
    void place_cues() {
        for (const CueMark& mark : CUE_SCHEDULE) {
            auto& row = orders_.at(mark.order).rows.at(mark.row);
            // The search runs from DRUMS to MELODY and takes the first free cell. Only the effect
            // and its parameter are set, so a note in that cell still plays. A row where all four
            // channels carry effects cannot hold a cue.
            auto free =
                std::find_if(row.begin(), row.end(), [](const Cell& c) { return !c.has_effect(); });
            if (free == row.end()) throw std::runtime_error("no free channel for a cue");
            free->effect = FX_CUE;
            free->param = mark.cue;
        }
    }

    // Identical patterns are stored once.
    void finish(Module& module) const {
        for (const Pattern& pattern : orders_) {
            // For a new pattern the search ends at end(), whose distance from the start is the
            // index the pattern gets when it is appended below. With two patterns stored, a third
            // is entered as 2 and then pushed. The index has to be taken first, because push_back
            // may invalidate the iterator. Cues are already in the cells, so patterns that differ
            // only in a cue stay apart.
            auto same = std::find(module.patterns.begin(), module.patterns.end(), pattern);
            module.orders.push_back(static_cast<uint8_t>(same - module.patterns.begin()));
            if (same == module.patterns.end()) module.patterns.push_back(pattern);
        }
    }

  private:
    // Maps a half and a row within it to a cell: half 5, row 16 is order 2, row 48. Keep row below
    // HALF_ROWS, since in an even half a larger one lands in the following half without an error.
    Cell& cell(int half, int row, int channel) {
        return orders_.at(half / 2).rows.at((half % 2) * HALF_ROWS + row)[channel];
    }

    void write_drums(int half, const char* const bars[2]) {
        for (int bar = 0; bar < 2; ++bar) {
            // Checked before any step is read, as the loop below indexes the string without a
            // bounds check.
            if (std::string_view(bars[bar]).size() != BAR_ROWS)
                throw std::runtime_error("drum bar length");
            for (int step = 0; step < BAR_ROWS; ++step) {
                Cell c;
                switch (bars[bar][step]) {
                    case 'k':
                        c = {KICK, DRUM_NOTE, 0, 0};
                        break;
                    case 'l':
                        c = {KICK, LOW_KICK_NOTE, 0, 0};
                        break;
                    case 's':
                        c = {SNARE, DRUM_NOTE, 0, 0};
                        break;
                    case 'g':
                        // A ghost note is the same snare at a reduced volume.
                        c = {SNARE, DRUM_NOTE, FX_SET_VOLUME, 22};
                        break;
                    case 'd':
                        c = {SNARE, DRUM_NOTE, FX_EXTENDED, EX_NOTE_DELAY | 3};
                        break;
                    case 'r':
                        // The low digit is the gap in ticks, not the number of hits, so a smaller
                        // digit gives a denser roll: 3 strikes twice in a six-tick row, 2 three
                        // times and 1 on every tick.
                        c = {SNARE, DRUM_NOTE, FX_EXTENDED, EX_RETRIGGER | 3};
                        break;
                    case 'R':
                        c = {SNARE, DRUM_NOTE, FX_EXTENDED, EX_RETRIGGER | 2};
                        break;
                    case 'T':
                        c = {SNARE, DRUM_NOTE, FX_EXTENDED, EX_RETRIGGER | 1};
                        break;
                    case 'h':
                        c = {HAT, DRUM_NOTE, 0, 0};
                        break;
                    case 'o':
                        c = {OPEN_HAT, DRUM_NOTE, 0, 0};
                        break;
                    case 'c':
                        c = {CRASH, DRUM_NOTE, 0, 0};
                        break;
                    case '.':
                        // This continues the step loop, so a dot leaves the cell as it was.
                        continue;
                    default:
                        throw std::runtime_error("bad drum step");
                }
                cell(half, bar * BAR_ROWS + step, DRUMS) = c;
            }
        }
    }

    // Bass rhythms per bar: R root, O octave, F fifth; lower case is cut
    // short after three ticks.
    static const char* bass_rhythm(Bass style) {
        // Each rhythm covers one bar and write_bass plays it twice, once from each chord's root.
        // NONE yields a null pointer, which the caller must test.
        switch (style) {
            case Bass::LONG:
                return "R...............";
            case Bass::PULSE:
                return "r.r.r.r.r.r.r.r.";
            case Bass::GROOVE:
                return "R..r..O.R.r.F.o.";
            case Bass::HALF:
                return "R.......R..r.O..";
            case Bass::DRIVE:
                return "rrorrrorrrorrror";
            case Bass::NONE:
                break;
        }
        return nullptr;
    }

    void write_bass(int half, const Chord chords[2], Bass style, bool drop) {
        const char* rhythm = bass_rhythm(style);
        if (!rhythm) {
            // Without this the last bass note of the half before would ring on.
            cell(half, 0, BASS_CH) = {0, NO_NOTE, FX_SET_VOLUME, 0};
            return;
        }
        int last_row = -1;
        for (int bar = 0; bar < 2; ++bar) {
            int root = bass_root_midi(chords[bar]);
            for (int step = 0; step < BAR_ROWS; ++step) {
                char c = rhythm[step];
                if (c == '.') continue;
                // Octave and fifth are 12 and 7 semitones over the root. For Am the root is 28 + 5
                // = 33, so 'O' gives 45 and 'F' gives 40.
                int midi = root + (std::toupper(c) == 'O' ? 12 : std::toupper(c) == 'F' ? 7 : 0);
                Cell note{BASS, note_index(midi, BASS_LOWEST_MIDI), 0, 0};
                if (std::islower(c)) note.effect = FX_EXTENDED, note.param = EX_NOTE_CUT | 3;
                // Remembered over both bars, so that a drop starts at the last note of the half.
                last_row = bar * BAR_ROWS + step;
                cell(half, last_row, BASS_CH) = note;
            }
        }
        // The slide begins on the last note's own row and replaces that note's effect. In GROOVE
        // the last note is a short 'o' on row 30: its cut gives way to the slide, so it rings
        // through rows 30 and 31 while falling. Only the effect fields change, so the note itself
        // is still struck.
        if (drop) {
            for (int row = last_row; row < HALF_ROWS; ++row) {
                Cell& c = cell(half, row, BASS_CH);
                c.effect = FX_SLIDE_DOWN;
                c.param = 0x06;
            }
        }
    }

    // Writes the chord channel a bar at a time, using pad_sounding_ and sounding_ to avoid
    // striking a chord that is still ringing. That memory outlives the call, so a chord held at
    // the end of one half is continued by the next if the harmony stays the same.
    void write_chords(int half, const Chord chords[2], Pad style) {
        for (int bar = 0; bar < 2; ++bar) {
            const Chord& chord = chords[bar];
            // One channel plays the whole chord: the sample supplies major or minor and the note
            // only its root.
            uint8_t pad = chord.minor ? PAD_MINOR : PAD_MAJOR;
            uint8_t pad_note = note_index(pad_root_midi(chord), PAD_LOWEST_MIDI);
            int base = bar * BAR_ROWS;
            switch (style) {
                case Pad::NONE:
                    if (pad_sounding_) cell(half, base, CHORDS) = {0, NO_NOTE, FX_SET_VOLUME, 0};
                    pad_sounding_ = false;
                    break;
                case Pad::SWELL:
                case Pad::HOLD:
                    // The two bars of "Am Am" thus get a single strike on the first row, and the
                    // second bar stays empty so the sample rings on. A change from SWELL to HOLD
                    // on the same chord does not strike again either.
                    if (!pad_sounding_ || sounding_ != chord) {
                        Cell c{pad, pad_note, 0, 0};
                        // SWELL plays the sample from its start, attack included; HOLD jumps past
                        // it.
                        if (style == Pad::HOLD)
                            c.effect = FX_SAMPLE_OFFSET, c.param = PAD_FULL_OFFSET;
                        cell(half, base, CHORDS) = c;
                        sounding_ = chord;
                        pad_sounding_ = true;
                    }
                    break;
                case Pad::STABS:
                    // The stabs fall between the beats, on rows 2, 6, 10 and 14, and are cut two
                    // ticks into the row after. Rows 0 and 1 are not written, so a pad held from
                    // before rings until the first stab replaces it.
                    for (int beat = 0; beat < 4; ++beat) {
                        cell(half, base + 4 * beat + 2, CHORDS) = {pad, pad_note, FX_SAMPLE_OFFSET,
                                                                   PAD_FULL_OFFSET};
                        cell(half, base + 4 * beat + 3, CHORDS) = {0, NO_NOTE, FX_EXTENDED,
                                                                   EX_NOTE_CUT | 2};
                    }
                    // The last stab has been cut, so a pad that follows must be struck even on the
                    // same chord.
                    pad_sounding_ = false;
                    break;
                case Pad::ARP: {
                    int root = note_index(pluck_root_midi(chord), LEAD_LOWEST_MIDI);
                    // The two digits are semitones over the root that the arpeggio cycles through:
                    // 3 and 7 for a minor triad, 4 and 7 for a major one.
                    uint8_t arp = chord.minor ? 0x37 : 0x47;
                    for (int step = 0; step < BAR_ROWS; step += 2) {
                        // The fifth of the eight plucks in a bar jumps up an octave. Its arpeggio
                        // reaches 12 + 7 = 19 semitones over the root, so the jump is made only if
                        // that still lies within the note table.
                        int n = (step == 8 && root + 19 < NOTE_COUNT) ? root + 12 : root;
                        cell(half, base + step, CHORDS) = {PLUCK, static_cast<uint8_t>(n),
                                                           FX_ARPEGGIO, arp};
                    }
                    pad_sounding_ = false;
                    break;
                }
            }
        }
    }

    void write_lead(int half, const char* const bars[2]) {
        if (!bars[0]) {
            // A resting half needs one volume-zero cell, and only if a note is still ringing from
            // the half before.
            if (lead_sounding_) cell(half, 0, MELODY) = {0, NO_NOTE, FX_SET_VOLUME, 0};
            lead_sounding_ = false;
            return;
        }
        for (int bar = 0; bar < 2; ++bar) {
            std::istringstream tokens(bars[bar]);
            std::string token;
            int row = bar * BAR_ROWS;
            while (tokens >> token) {
                // "D5:2!" splits into the name "D5" and the rest "2!"; stoi reads the 2 and stops
                // at the mark, which is then searched for on its own. The glide mark stands before
                // the name and has to be stripped before parse_note sees it.
                size_t colon = token.find(':');
                std::string name = token.substr(0, colon);
                std::string rest = token.substr(colon + 1);
                int rows = std::stoi(rest);
                bool cut = rest.find('!') != std::string::npos;
                bool bend = rest.find('/') != std::string::npos;
                bool glide = name[0] == '^';
                if (glide) name = name.substr(1);
                if (name == "-") {
                    // A rest is a volume of zero on its first row, and a '^' note after it is
                    // struck afresh because nothing is left to glide from.
                    cell(half, row, MELODY) = {0, NO_NOTE, FX_SET_VOLUME, 0};
                    lead_sounding_ = false;
                } else {
                    write_lead_note(half, row, rows, parse_note(name), glide, cut, bend);
                }
                row += rows;
            }
            // Catches a mistyped length, which would otherwise shift the melody against the other
            // channels.
            if (row != (bar + 1) * BAR_ROWS) throw std::runtime_error("melody bar length");
        }
    }

    // Writes one note and the effects on the rows it is held. A glide needs a sounding note to
    // start from; without one the note is struck normally. The position and pitch it leaves behind
    // decide how the next note may begin.
    void write_lead_note(int half, int row, int rows, int midi, bool glide, bool cut, bool bend) {
        uint8_t note = note_index(midi, LEAD_LOWEST_MIDI);
        int held_from = 1;
        if (glide && lead_sounding_) {
            // Reach the note in about three rows of five later ticks.
            int distance = std::abs(NOTE_PERIODS[note] - NOTE_PERIODS[last_lead_note_]);
            // Three rows of five ticks make 15 steps, and adding 14 rounds the speed up so the
            // target is reached: a distance of 100 periods gives 7, and 7 * 15 = 105. The lower
            // limit of 1 matters for a repeated pitch, since a parameter of 0 means going on at
            // the earlier speed.
            uint8_t speed = static_cast<uint8_t>(std::clamp((distance + 14) / 15, 1, 255));
            // Sample 0 keeps the current sample running; the note is only the target of the slide.
            cell(half, row, MELODY) = {0, note, FX_TONE_PORTAMENTO, speed};
            // The glide takes the first four rows of the note, or all of a shorter one. Vibrato
            // starts on the fifth, so the two never want the same cell.
            held_from = std::min(rows, 4);
            for (int r = 1; r < held_from; ++r)
                cell(half, row + r, MELODY) = {0, NO_NOTE, FX_TONE_PORTAMENTO, 0};
        } else {
            Cell c{LEAD, note, 0, 0};
            if (cut) c.effect = FX_EXTENDED, c.param = EX_NOTE_CUT | 3;
            cell(half, row, MELODY) = c;
        }
        // A bend slides up on every held row: "G5:2/" bends on its second. Otherwise a note of 8
        // rows or more gets vibrato from its fifth row, so "A5:12" is steady for 4 rows and wavers
        // for 8, while a 6-row note stays plain.
        for (int r = held_from; r < rows; ++r) {
            if (bend) {
                cell(half, row + r, MELODY) = {0, NO_NOTE, FX_SLIDE_UP, 0x03};
            } else if (rows >= 8 && r >= 4) {
                cell(half, row + r, MELODY) = {0, NO_NOTE, FX_VIBRATO, 0x62};
            }
        }
        last_lead_note_ = note;
        // A cut note has gone silent before the next one, so it cannot be the start of a glide.
        lead_sounding_ = !cut;
    }

    // One pattern per order, repeats included, until finish stores equal ones once.
    std::vector<Pattern> orders_;
    bool pad_sounding_ = false;  // a pad chord still rings: sounding_
    // Meaningful only while pad_sounding_ is true.
    Chord sounding_{};
    bool lead_sounding_ = false;
    // Index of the latest lead note, from which the next glide measures its distance; read only
    // while lead_sounding_ is true.
    uint8_t last_lead_note_ = 0;
};

// Takes the count of rows played since the start, not a row within a pattern. Row 0 falls one tick
// after FIRST_TICK_INTERRUPT, and each row adds SPEED ticks. The sum stays in whole interrupts
// until the end, so no rounding error builds up over the song.
double row_time_s(int global_row) {
    int interrupt = FIRST_TICK_INTERRUPT + TICK_INTERRUPTS * (SPEED * global_row + 1);
    return interrupt * INTERRUPT_S;
}

}  // namespace

Module compose_module() {
    Module module;
    module.title = "kelvora";
    module.samples = make_instruments();
    SongWriter writer;
    int half = 0;
    // Table position is song position: halves 0 and 1 fill order 0, halves 2 and 3 order 1.
    for (const Half& plan : HALVES) writer.write_half(half++, plan);
    writer.write_closing_chord(SONG_ORDERS - 1);
    writer.place_cues();
    writer.finish(module);
    // Times are taken from the finished module, so a change to the speed, the cue rows or a
    // pattern break that moves a cue by more than 10 ms stops the build of the song instead of
    // putting the music out of step.
    for (const CueMark& mark : CUE_SCHEDULE) {
        if (std::fabs(cue_time_s(module, mark.order, mark.row) - mark.intended_s) > 0.01) {
            throw std::runtime_error("cue schedule time out of step with the song");
        }
    }
    return module;
}

// Finds when a position is first played by walking the order list and counting rows, following
// pattern breaks on the way. Without breaks, order 1 row 0 comes after 64 rows. It throws if the
// walk never reaches the position, as for a row that a break skips.
double cue_time_s(const Module& module, int order, int row) {
    int global_row = 0;
    int start_row = 0;
    for (int o = 0; o < static_cast<int>(module.orders.size()); ++o) {
        const Pattern& pattern = module.patterns.at(module.orders[o]);
        int next_start = 0;
        for (int r = start_row; r < ROWS_PER_PATTERN; ++r) {
            // Tested before counting, so the very first row has number 0, and before the break, so
            // a position on the breaking row itself is found.
            if (o == order && r == row) return row_time_s(global_row);
            ++global_row;
            auto breaks = std::find_if(pattern.rows[r].begin(), pattern.rows[r].end(),
                                       [](const Cell& c) { return c.effect == FX_PATTERN_BREAK; });
            if (breaks != pattern.rows[r].end()) {
                // The parameter holds the target row as two decimal digits, so 0x32 means row 32,
                // not 50. The limit keeps the start inside the next pattern.
                next_start = std::min(63, 10 * (breaks->param >> 4) + (breaks->param & 0x0F));
                break;
            }
        }
        // Row 0 again unless this pattern broke off, since next_start is reset for each order.
        start_row = next_start;
    }
    throw std::runtime_error("cue position is not played");
}

}  // namespace asset_maker
