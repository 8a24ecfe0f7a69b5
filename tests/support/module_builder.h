// Writes a small music module from a few rows, in the 31-sample form with a
// chosen signature or in the 15-sample form, for tests that load and play it.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/scratch_directory.h"

namespace testing_host {

// One note cell: sample 0 none, period 0 no note.
struct Cell {
    uint16_t sample = 0;
    uint16_t period = 0;
    uint8_t effect = 0;
    uint8_t parameter = 0;
};

// A sample record and its data; `data` empty means bytes 1, 2, 3, ... of the
// record's length (two bytes per word).
struct SampleSpec {
    uint16_t length_words = 0;
    uint8_t finetune = 0;
    uint8_t volume = 64;
    uint16_t loop_start = 0;  // as the file holds it (words, or bytes in the 15-sample form)
    uint16_t loop_length = 0;
    std::vector<uint8_t> data;
};

// A sample of length_words words with generated data.
inline SampleSpec words(uint16_t length_words, uint8_t volume = 64, uint8_t finetune = 0,
                        uint16_t loop_start = 0, uint16_t loop_length = 0) {
    SampleSpec spec;
    spec.length_words = length_words;
    spec.volume = volume;
    spec.finetune = finetune;
    spec.loop_start = loop_start;
    spec.loop_length = loop_length;
    return spec;
}

class ModuleBuilder {
  public:
    // A signature of four bytes gives the 31-sample form with that many
    // channels; an empty one the 15-sample form (4 channels).
    explicit ModuleBuilder(std::string signature = "M.K.", uint16_t channels = 4);

    ModuleBuilder& song(std::vector<uint8_t> orders, uint8_t length, uint8_t restart = 127);
    ModuleBuilder& sample(uint16_t number, SampleSpec spec);
    ModuleBuilder& cell(uint16_t pattern, uint16_t row, uint16_t channel, Cell cell);

    // The data bytes of sample `number` as the file holds them.
    std::vector<uint8_t> sample_bytes(uint16_t number) const;
    std::string bytes() const;
    void write(const ScratchDirectory& directory, const std::string& name = "KELVORA.MOD") const;

  private:
    std::string signature_;
    uint16_t channels_;
    uint16_t sample_count_;
    std::array<uint8_t, 128> orders_{};
    uint8_t length_ = 1;
    uint8_t restart_ = 127;
    std::map<uint16_t, SampleSpec> samples_;
    std::map<uint32_t, Cell> cells_;  // by byte position in the pattern data
};

}  // namespace testing_host
