/*
 * Turns a Module into the bytes of a four-channel MOD file. The fixed-size header is filled in
 * place by offset, then patterns and sample data are appended in the order in which players expect
 * them. Sizes are checked along the way, and a module that breaks a limit throws instead of giving
 * a truncated file.
 */
#include "module_file.h"

#include <algorithm>
#include <stdexcept>

namespace asset_maker {

// Periods for three octaves, indexed by note. Twelve steps halve the period, which doubles the
// pitch: 856, 428, 214.
const std::array<uint16_t, NOTE_COUNT> NOTE_PERIODS = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453, 428, 404, 381, 360, 339, 320,
    302, 285, 269, 254, 240, 226, 214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};

namespace {

void put_word_be(std::vector<uint8_t>& out, size_t at, size_t value) {
    out[at] = static_cast<uint8_t>(value >> 8);
    out[at + 1] = static_cast<uint8_t>(value & 0xFF);
}

// Text longer than the field is cut off, with no closing zero; shorter text leaves the zeros
// already in the buffer.
void put_text(std::vector<uint8_t>& out, size_t at, const std::string& text, size_t width) {
    for (size_t i = 0; i < width && i < text.size(); ++i)
        out[at + i] = static_cast<uint8_t>(text[i]);
}

// The sample number is split over two bytes, around the 12-bit period. Note 24 on sample 6 with
// effect C and parameter 20 hex has period 0D6 hex and becomes 00 D6 6C 20. A note outside the
// table throws.
void put_cell(std::vector<uint8_t>& out, const Cell& cell) {
    uint16_t period = cell.note == NO_NOTE ? 0 : NOTE_PERIODS.at(cell.note);
    out.push_back(static_cast<uint8_t>((cell.sample & 0xF0) | (period >> 8)));
    out.push_back(static_cast<uint8_t>(period & 0xFF));
    out.push_back(static_cast<uint8_t>(((cell.sample & 0x0F) << 4) | (cell.effect & 0x0F)));
    out.push_back(cell.param);
}

}  // namespace

std::vector<uint8_t> serialise_module(const Module& module) {
    if (module.samples.size() > SAMPLE_RECORDS || module.patterns.empty() ||
        module.patterns.size() > MAX_PATTERNS || module.orders.empty() ||
        module.orders.size() > ORDER_TABLE_SIZE) {
        throw std::runtime_error("module does not fit the file format");
    }
    // Starting from zeros leaves the unused sample records and order entries blank.
    std::vector<uint8_t> out(PATTERN_OFFSET, 0);
    put_text(out, TITLE_OFFSET, module.title, 20);
    for (size_t i = 0; i < module.samples.size(); ++i) {
        const Sample& sample = module.samples[i];
        size_t record = SAMPLE_RECORD_OFFSET + SAMPLE_RECORD_BYTES * i;
        // Rounds up, so 5 bytes count as 3 words; the padding written at the end must agree with
        // this.
        size_t words = (sample.data.size() + 1) / 2;
        if (words * 2 > MAX_SAMPLE_BYTES || sample.volume > 64 ||
            sample.loop_start + sample.loop_length > words * 2) {
            throw std::runtime_error("sample does not fit: " + sample.name);
        }
        put_text(out, record, sample.name, 22);
        put_word_be(out, record + 22, words);
        out[record + 24] = 0;
        out[record + 25] = sample.volume;
        put_word_be(out, record + 26, sample.loop_start / 2);
        // A loop length of one word is the format's mark for a sample that does not loop.
        put_word_be(out, record + 28, sample.loop_length ? sample.loop_length / 2 : 1);
    }
    out[SONG_LENGTH_OFFSET] = static_cast<uint8_t>(module.orders.size());
    out[RESTART_OFFSET] = 0;
    std::copy(module.orders.begin(), module.orders.end(), out.begin() + ORDER_TABLE_OFFSET);
    put_text(out, SIGNATURE_OFFSET, "M.K.", 4);
    // Players work out where the sample data begins from the highest pattern number in the order
    // table. Patterns beyond it are therefore left out, as writing them would shift the samples.
    size_t highest = *std::max_element(module.orders.begin(), module.orders.end());
    if (highest >= module.patterns.size()) throw std::runtime_error("order names no pattern");
    for (size_t p = 0; p <= highest; ++p) {
        for (const auto& row : module.patterns[p].rows) {
            for (const Cell& cell : row) put_cell(out, cell);
        }
    }
    for (const Sample& sample : module.samples) {
        for (int8_t v : sample.data) out.push_back(static_cast<uint8_t>(v));
        // Repeats the last byte of an odd-sized sample to fill its final word. An empty sample
        // counts as even, so back() is not reached for it.
        if (sample.data.size() % 2) out.push_back(static_cast<uint8_t>(sample.data.back()));
    }
    return out;
}

}  // namespace asset_maker
