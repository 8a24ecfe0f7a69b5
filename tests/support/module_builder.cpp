/*
 * Lays out a music module in memory: a header, then the pattern data, then the sample data. song,
 * sample and cell just record their values and can be chained in any order; bytes() does the
 * layout from that record and write() stores the result. Whether the signature is empty decides
 * the header's size and the number of sample records. Buffers start zeroed, so cells and sample
 * records that were not set stay zero.
 */
#include "support/module_builder.h"

#include <algorithm>

namespace testing_host {
namespace {

void put_big_endian_16(std::string& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<char>(value >> 8);
    bytes[at + 1] = static_cast<char>(value);
}

}  // namespace

// An empty signature overrides `channels` with 4. The tests use the member because the parameter
// has been moved from by then.
ModuleBuilder::ModuleBuilder(std::string signature, uint16_t channels)
    : signature_(std::move(signature)),
      channels_(signature_.empty() ? 4 : channels),
      sample_count_(signature_.empty() ? 15 : 31) {}

// `orders` must have at most 128 entries, the size of orders_. Filling with 0 first removes what
// an earlier call left.
ModuleBuilder& ModuleBuilder::song(std::vector<uint8_t> orders, uint8_t length, uint8_t restart) {
    orders_.fill(0);
    std::copy(orders.begin(), orders.end(), orders_.begin());
    length_ = length;
    restart_ = restart;
    return *this;
}

ModuleBuilder& ModuleBuilder::sample(uint16_t number, SampleSpec spec) {
    samples_[number] = std::move(spec);
    return *this;
}

ModuleBuilder& ModuleBuilder::cell(uint16_t pattern, uint16_t row, uint16_t channel, Cell cell) {
    // Four bytes per cell, 64 rows per pattern. With 4 channels, pattern 1, row 2, channel 3 gives
    // (64 + 2) * 16 + 12 = 1068.
    cells_[(pattern * 64u + row) * channels_ * 4u + channel * 4u] = cell;
    return *this;
}

std::vector<uint8_t> ModuleBuilder::sample_bytes(uint16_t number) const {
    const auto found = samples_.find(number);
    if (found == samples_.end()) return {};
    const SampleSpec& spec = found->second;
    std::vector<uint8_t> data = spec.data;
    const size_t size = 2u * spec.length_words;
    // Data shorter than the record is continued by formula, and longer data is cut by the resize.
    // Sample 2 with two words and no data gives 2, 9, 16, 23.
    for (size_t i = data.size(); i < size; ++i)
        data.push_back(static_cast<uint8_t>(i * 7 + number));
    data.resize(size);
    return data;
}

std::string ModuleBuilder::bytes() const {
    const bool long_form = !signature_.empty();
    // The song part follows 20 bytes of title and 30 per sample record: 20 + 31 * 30 = 950, or 20
    // + 15 * 30 = 470. Its 130 bytes, and 4 for the signature in the long form, complete the
    // header.
    const size_t song_at = long_form ? 950 : 470;
    const size_t header_size = long_form ? 1084 : 600;
    std::string bytes(header_size, '\0');
    std::copy_n("test module", 11, bytes.begin());
    for (const auto& [number, spec] : samples_) {
        if (number < 1 || number > sample_count_) continue;
        const size_t at = 20 + 30u * (number - 1u);
        put_big_endian_16(bytes, at + 22, spec.length_words);
        bytes[at + 24] = static_cast<char>(spec.finetune);
        bytes[at + 25] = static_cast<char>(spec.volume);
        put_big_endian_16(bytes, at + 26, spec.loop_start);
        put_big_endian_16(bytes, at + 28, spec.loop_length);
    }
    bytes[song_at] = static_cast<char>(length_);
    bytes[song_at + 1] = static_cast<char>(restart_);
    std::copy(orders_.begin(), orders_.end(), bytes.begin() + static_cast<long>(song_at + 2));
    if (long_form) std::copy_n(signature_.begin(), 4, bytes.begin() + 1080);

    // The highest of all 128 orders counts, even past length_: orders 0 and 2 give three patterns.
    // Cells in patterns beyond that are dropped below.
    const size_t patterns = *std::max_element(orders_.begin(), orders_.end()) + 1u;
    std::string pattern_bytes(patterns * 256u * channels_, '\0');
    for (const auto& [position, cell] : cells_) {
        if (position + 4 > pattern_bytes.size()) continue;
        // The sample number is split around the period: sample 0x12, period 0x358 and effect 0xC
        // become 13 58 2C, then the parameter.
        pattern_bytes[position] =
            static_cast<char>((cell.sample & 0xF0) | (cell.period >> 8 & 0x0F));
        pattern_bytes[position + 1] = static_cast<char>(cell.period);
        pattern_bytes[position + 2] =
            static_cast<char>((cell.sample & 0x0F) << 4 | (cell.effect & 0x0F));
        pattern_bytes[position + 3] = static_cast<char>(cell.parameter);
    }
    bytes += pattern_bytes;
    // Sample data follows in number order without separators, so each piece must have exactly the
    // length its record states.
    for (uint16_t number = 1; number <= sample_count_; ++number) {
        const std::vector<uint8_t> data = sample_bytes(number);
        bytes.append(data.begin(), data.end());
    }
    return bytes;
}

void ModuleBuilder::write(const ScratchDirectory& directory, const std::string& name) const {
    directory.write_file(name, bytes());
}

}  // namespace testing_host
