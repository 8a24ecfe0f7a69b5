// The GF1 card's port decoding: voice and register select, the data ports with
// their low-byte latch, the global registers, mix control and power-on.
#include "pc/gf1.h"

#include "pc/gf1_chip.h"
#include "pc/ports.h"
#include "pc/profile.h"

namespace pc {
namespace {

// The card decodes base+0..0Fh and base+100h..10Fh; the offset of a port in
// either window is its low nibble plus bit 8.
constexpr uint16_t OFFSET_MASK = 0x10F;
constexpr uint16_t WINDOW_LAST = 0x0F;
constexpr uint16_t UPPER_WINDOW = 0x100;

constexpr uint8_t VOICE_NUMBER_MASK = 0x1F;
// Bits 7-6 of the register number: 00 writes a voice register, 10 reads one,
// 01 addresses a global register.
constexpr uint8_t REGISTER_KIND_MASK = 0xC0;
constexpr uint8_t VOICE_WRITE_KIND = 0x00;
constexpr uint8_t GLOBAL_KIND = 0x40;
constexpr uint8_t VOICE_REGISTER_MASK = 0x0F;
constexpr uint8_t LAST_VOICE_REGISTER = GF1_REG_RAMP_CONTROL;
constexpr uint8_t ACTIVE_COUNT_MASK = 0x1F;  // only bits 4-0 of 0Eh count
constexpr uint8_t RESET_WRITABLE = GF1_RESET_RUN | GF1_RESET_DAC_ENABLE | GF1_RESET_IRQ_ENABLE;
constexpr uint8_t NO_VOICE_IRQ = 0xE0;  // 8Fh with neither IRQ pending
constexpr uint8_t NO_CARD_IRQ = 0x00;   // IRQ status with nothing pending
constexpr uint8_t EMPTY_BUS = 0xFF;
// The value the active-voice register holds at power-on: 14 voices.
constexpr uint8_t POWER_ON_ACTIVE_VOICES = 0xC0 | (GF1_MIN_ACTIVE_VOICES - 1);
constexpr uint8_t POWER_ON_STOPPED = 0x03;
constexpr uint8_t POWER_ON_PAN = 7;

uint8_t mix_control = 0;
uint8_t voice_select = 0;
uint8_t register_select = 0;
// The byte last written to the data-low port; a write to the data-high port
// commits it as bits 7-0. Selecting another register does not clear it.
uint8_t data_low_latch = 0;
uint8_t active_voices_register = POWER_ON_ACTIVE_VOICES;
uint8_t reset_register = 0;
uint8_t dma_control = 0;
uint8_t timer_control = 0;
uint8_t sampling_control = 0;

void update_output_gates() {
    gf1_chip::forget_dram_reads();
    gf1_chip::gf1_running = (reset_register & GF1_RESET_RUN) != 0;
    gf1_chip::gf1_audible = (reset_register & (GF1_RESET_RUN | GF1_RESET_DAC_ENABLE)) ==
                                (GF1_RESET_RUN | GF1_RESET_DAC_ENABLE) &&
                            (mix_control & GF1_MIX_LINE_OUT_OFF) == 0;
}

gf1_chip::Gf1Voice& selected_voice() {
    return gf1_chip::gf1_voices[voice_select & VOICE_NUMBER_MASK];
}

uint16_t byte_read(uint8_t value) { return static_cast<uint16_t>(value | value << 8); }

// The 8-bit global registers take the byte of the data-high port. Only the
// reset register changes what the voices sound, so only it renders first.
void write_global_register(uint8_t reg, uint16_t value) {
    const uint8_t byte = static_cast<uint8_t>(value >> 8);
    switch (reg) {
        case GF1_REG_DMA_CONTROL:
            dma_control = byte;
            break;
        case GF1_REG_DRAM_ADDRESS_LOW:
            gf1_chip::write_gf1_dram_address_low(value);
            break;
        case GF1_REG_DRAM_ADDRESS_HIGH:
            gf1_chip::write_gf1_dram_address_high(byte);
            break;
        case GF1_REG_TIMER_CONTROL:
            timer_control = byte;
            break;
        case GF1_REG_SAMPLING_CONTROL:
            sampling_control = byte;
            break;
        case GF1_REG_RESET:
            // Holding the chip in reset also clears its DAC and IRQ enables.
            gf1_chip::render_gf1_to_now();
            reset_register = (byte & GF1_RESET_RUN) != 0 ? byte & RESET_WRITABLE : 0;
            update_output_gates();
            break;
        default:
            break;
    }
}

void write_register(uint16_t value) {
    const uint8_t kind = register_select & REGISTER_KIND_MASK;
    if (kind == GLOBAL_KIND) {
        write_global_register(register_select, value);
        return;
    }
    if (kind != VOICE_WRITE_KIND) return;
    gf1_chip::render_gf1_to_now();
    if (register_select == GF1_REG_ACTIVE_VOICES) {
        active_voices_register = static_cast<uint8_t>(value >> 8);
        const uint8_t count = (active_voices_register & ACTIVE_COUNT_MASK) + 1;
        gf1_chip::set_gf1_active_voices(count < GF1_MIN_ACTIVE_VOICES ? GF1_MIN_ACTIVE_VOICES
                                                                      : count);
        return;
    }
    if (register_select <= LAST_VOICE_REGISTER) {
        gf1_chip::write_gf1_voice_register(selected_voice(), register_select, value);
    }
}

// A register as the data ports read it: 16-bit registers give their word,
// 8-bit ones the same byte at both ports.
uint16_t read_register() {
    gf1_chip::render_gf1_to_now();
    switch (register_select) {
        case GF1_REG_DMA_CONTROL:
            return byte_read(dma_control);
        case GF1_REG_DRAM_ADDRESS_LOW:
            return gf1_chip::read_gf1_dram_address_low();
        case GF1_REG_DRAM_ADDRESS_HIGH:
            return byte_read(gf1_chip::read_gf1_dram_address_high());
        case GF1_REG_TIMER_CONTROL:
            return byte_read(timer_control);
        case GF1_REG_SAMPLING_CONTROL:
            return byte_read(sampling_control);
        case GF1_REG_RESET:
            return byte_read(reset_register);
        case GF1_REG_ACTIVE_VOICES | GF1_READ:
            return byte_read(active_voices_register);
        case GF1_REG_IRQ_SOURCE:
            return byte_read(NO_VOICE_IRQ);
        default:
            break;
    }
    if ((register_select & REGISTER_KIND_MASK) == GF1_READ &&
        (register_select & VOICE_REGISTER_MASK) <= LAST_VOICE_REGISTER) {
        return gf1_chip::read_gf1_voice_register(selected_voice(),
                                                 register_select & VOICE_REGISTER_MASK);
    }
    return 0;
}

uint8_t read_gf1_port(uint16_t port) {
    switch (port & OFFSET_MASK) {
        case GF1_IRQ_STATUS:
            return NO_CARD_IRQ;
        case GF1_VOICE_SELECT:
            return voice_select;
        case GF1_REGISTER_SELECT:
            return register_select;
        case GF1_DATA_LOW:
            return static_cast<uint8_t>(read_register());
        case GF1_DATA_HIGH:
            return static_cast<uint8_t>(read_register() >> 8);
        case GF1_DRAM_DATA:
            return gf1_chip::read_gf1_dram_data();
        default:
            return EMPTY_BUS;
    }
}

void write_gf1_port(uint16_t port, uint8_t value) {
    switch (port & OFFSET_MASK) {
        case GF1_MIX_CONTROL:
            gf1_chip::render_gf1_to_now();
            mix_control = value;
            update_output_gates();
            break;
        case GF1_VOICE_SELECT:
            voice_select = value;
            break;
        case GF1_REGISTER_SELECT:
            register_select = value;
            break;
        case GF1_DATA_LOW:
            data_low_latch = value;
            break;
        case GF1_DATA_HIGH:
            write_register(static_cast<uint16_t>(value << 8 | data_low_latch));
            break;
        case GF1_DRAM_DATA:
            gf1_chip::write_gf1_dram_data(value);
            break;
        default:
            break;
    }
}

}  // namespace

void reset_gf1() {
    mix_control = 0;
    voice_select = 0;
    register_select = 0;
    data_low_latch = 0;
    active_voices_register = POWER_ON_ACTIVE_VOICES;
    reset_register = 0;
    dma_control = 0;
    timer_control = 0;
    sampling_control = 0;
    update_output_gates();
    for (gf1_chip::Gf1Voice& voice : gf1_chip::gf1_voices) {
        voice = gf1_chip::Gf1Voice{};
        voice.control = POWER_ON_STOPPED;
        voice.ramp_control = POWER_ON_STOPPED;
        voice.pan = POWER_ON_PAN;
    }
    gf1_chip::reset_gf1_dram();
    gf1_chip::reset_gf1_output();
    for (const uint16_t base : GF1_BASE_PORTS) {
        claim_ports(base, base + WINDOW_LAST, read_gf1_port, write_gf1_port,
                    profile::ISA_PORT_ACCESS_NS);
        claim_ports(base + UPPER_WINDOW, base + UPPER_WINDOW + WINDOW_LAST, read_gf1_port,
                    write_gf1_port, profile::ISA_PORT_ACCESS_NS);
    }
}

Gf1VoiceState gf1_voice_state(uint8_t voice) {
    gf1_chip::render_gf1_to_now();
    const gf1_chip::Gf1Voice& v = gf1_chip::gf1_voices[voice & VOICE_NUMBER_MASK];
    return Gf1VoiceState{v.control,  v.frequency,    v.loop_start, v.end,
                         v.position, v.volume,       v.ramp_rate,  v.ramp_start,
                         v.ramp_end, v.ramp_control, v.pan};
}

}  // namespace pc
