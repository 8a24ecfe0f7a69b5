/*
 * Turns byte-wide port traffic into a log of named card operations. The read and write callbacks
 * share the selected voice, the selected register and a latched low byte, and add an entry once an
 * operation is complete; bytes for DRAM go into an array instead. The state is global, so one card
 * is recorded at a time, and claim_card_recorder has to run first because port offsets are taken
 * from its base.
 */
#include "support/card_recorder.h"

#include <cstdio>

#include "pc/pit.h"
#include "pc/ports.h"
#include "pc/profile.h"

namespace testing_host {
namespace {

CardLog log;
uint16_t base_port = 0;
int selected_voice = 0;
uint8_t selected_register = 0;
// True from a write to offset 104h until the write to 105h that completes the word. This alone
// tells a 16-bit write from an 8-bit one.
bool low_latched = false;
uint8_t low_byte = 0;
int mix_reads = 0;
uint32_t dram_address = 0;

std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

void record(std::string op) {
    log.accesses.push_back({selected_voice, std::move(op), pc::pit_interrupt_count()});
}

// Called on every access except a read of offset 0, so five such reads, a write and one more read
// log no delay.
void note_non_delay() { mix_reads = 0; }

// Splits an address as the card does: 12345h reads as 0246h from 8Ah and 8A00h from 8Bh. Other
// registers read as 0.
uint16_t register_value_for_read() {
    const uint32_t address = log.current_address[static_cast<size_t>(selected_voice) & 31];
    if (selected_register == 0x8A) return static_cast<uint16_t>(address >> 7);
    if (selected_register == 0x8B) return static_cast<uint16_t>((address & 0x7F) << 9);
    return 0;
}

uint8_t read_card(uint16_t port) {
    const uint16_t offset = static_cast<uint16_t>(port - base_port);
    if (offset == 0x000) {
        // Six reads in a row make one "delay" entry and twelve make two; a shorter run leaves no
        // trace.
        if (++mix_reads == 6) {
            record("delay");
            mix_reads = 0;
        }
        return 0;
    }
    note_non_delay();
    if (offset == 0x104) {
        // Logging only the low port gives a word read one entry instead of two.
        record("read " + hex(selected_register, 2));
        return static_cast<uint8_t>(register_value_for_read());
    }
    if (offset == 0x105) {
        // The high byte of a word read, or an 8-bit read.
        return static_cast<uint8_t>(register_value_for_read() >> 8);
    }
    if (offset == 0x006) record("irq status");
    return 0;
}

void write_card(uint16_t port, uint8_t value) {
    note_non_delay();
    const uint16_t offset = static_cast<uint16_t>(port - base_port);
    switch (offset) {
        case 0x000:
            record("mix=" + hex(value, 2));
            break;
        case 0x102:
            selected_voice = value & 31;
            record("select");
            break;
        case 0x103:
            selected_register = value;
            // Drops a half-written word, so that the next 8-bit write is not taken for its high
            // byte.
            low_latched = false;
            break;
        case 0x104:
            low_byte = value;
            low_latched = true;
            break;
        case 0x105:
            if (low_latched) {
                // Register 0Ah written with 34h, then 12h, is logged as "0A=1234".
                const uint16_t word = static_cast<uint16_t>(low_byte | value << 8);
                // Register 43h replaces the low 16 address bits and 44h those above, each keeping
                // the other's part.
                if (selected_register == 0x43) dram_address = (dram_address & 0xFF0000) | word;
                record(hex(selected_register, 2) + "=" + hex(word, 4));
                low_latched = false;
            } else {
                if (selected_register == 0x44) {
                    dram_address = (dram_address & 0xFFFF) | static_cast<uint32_t>(value) << 16;
                }
                record(hex(selected_register, 2) + "=" + hex(value, 2));
            }
            break;
        case 0x107:
            // The mask keeps the index inside the 1 MB array, while highest_dram_address records
            // the unmasked address. The address does not advance by itself.
            log.dram[dram_address & 0xFFFFF] = value;
            ++log.dram_writes;
            if (dram_address > log.highest_dram_address) log.highest_dram_address = dram_address;
            break;
        default:
            break;
    }
}

}  // namespace

std::vector<std::string> CardLog::ops_of_voice(int voice, size_t from) const {
    std::vector<std::string> ops;
    for (size_t i = from; i < accesses.size(); ++i) {
        if (accesses[i].voice == voice) ops.push_back(accesses[i].op);
    }
    return ops;
}

void claim_card_recorder(uint16_t base) {
    // Assigned in place, so a reference from card_log() stays valid and then shows the new, empty
    // log.
    log = CardLog{};
    base_port = base;
    selected_voice = 0;
    low_latched = false;
    mix_reads = 0;
    dram_address = 0;
    pc::claim_ports(base, static_cast<uint16_t>(base + 0x10F), read_card, write_card,
                    pc::profile::ISA_PORT_ACCESS_NS);
}

CardLog& card_log() { return log; }

}  // namespace testing_host
