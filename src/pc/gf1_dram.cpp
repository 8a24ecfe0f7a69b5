// The card's 1 MB of sample memory, reached byte by byte at the DRAM I/O
// address (registers 43h/44h) through the DRAM data port. The address does not
// advance by itself.
#include "pc/gf1_chip.h"

namespace pc::gf1_chip {
namespace {

constexpr uint32_t HIGH_NIBBLE_MASK = 0x0F;  // 44h holds address bits 19-16 in bits 3-0

uint32_t dram_address = 0;

}  // namespace

void write_gf1_dram_address_low(uint16_t value) { dram_address = (dram_address & 0xF0000) | value; }

void write_gf1_dram_address_high(uint8_t value) {
    dram_address = (dram_address & 0xFFFF) | (value & HIGH_NIBBLE_MASK) << 16;
}

uint16_t read_gf1_dram_address_low() { return static_cast<uint16_t>(dram_address); }
uint8_t read_gf1_dram_address_high() { return static_cast<uint8_t>(dram_address >> 16); }

uint8_t read_gf1_dram_data() { return gf1_dram[dram_address]; }

// Frames up to now are rendered first only when one of them may hear the
// byte; uploading beside still voices then mixes in whole blocks.
void write_gf1_dram_data(uint8_t value) {
    if (unrendered_frames_may_read(dram_address)) render_gf1_to_now();
    gf1_dram[dram_address] = value;
}

void reset_gf1_dram() {
    dram_address = 0;
    gf1_dram.fill(0);
}

}  // namespace pc::gf1_chip

namespace pc {

uint8_t gf1_peek_dram(uint32_t address) {
    return gf1_chip::gf1_dram[address & gf1_chip::GF1_DRAM_MASK];
}

}  // namespace pc
