// A stand-in for the UltraSound that records, in order, what the program
// writes to and reads from the card's ports, decoded into register accesses,
// and keeps the bytes written to DRAM.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_host {

struct CardAccess {
    int voice;           // voice selected at the time
    std::string op;      // "select", "0D=03", "0A=1234", "delay", "read 8A", "mix=01", ...
    uint64_t interrupt;  // pc::pit_interrupt_count() at the time
};

struct CardLog {
    std::vector<CardAccess> accesses;
    std::vector<uint8_t> dram = std::vector<uint8_t>(1 << 20, 0);
    uint32_t dram_writes = 0;
    uint32_t highest_dram_address = 0;
    // What reads of the current address (8Ah, 8Bh) return, per voice.
    std::vector<uint32_t> current_address = std::vector<uint32_t>(32, 0);

    // The operations of one voice (selects included) from index `from` on.
    std::vector<std::string> ops_of_voice(int voice, size_t from = 0) const;
};

// Claims base..base+10Fh for the recorder and clears the log. Call after
// power-on.
void claim_card_recorder(uint16_t base);
CardLog& card_log();

}  // namespace testing_host
