/*
 * Turns reload values written to the ports into a stream of timer events that raise IRQ 0. Each
 * event schedules the next from the start of the period and the number of interrupts since, and a
 * new divisor restarts both. The reset loads the default divisor, so the timer runs without any
 * program having set it.
 */
#include "pc/pit.h"

#include "pc/clock.h"
#include "pc/pic.h"
#include "pc/ports.h"

namespace pc {
namespace {

constexpr uint8_t TIMER_IRQ_LINE = 0;
constexpr uint64_t NS_PER_SECOND = 1'000'000'000;
// Control word fields.
constexpr uint8_t CONTROL_CHANNEL_MASK = 0xC0;  // 00: channel 0
constexpr uint8_t CONTROL_ACCESS_MASK = 0x30;   // 01 low, 10 high, 11 low then high
constexpr uint8_t ACCESS_LOW_ONLY = 0x10;
constexpr uint8_t ACCESS_HIGH_ONLY = 0x20;
constexpr uint8_t ACCESS_LOW_THEN_HIGH = 0x30;

uint32_t divisor = PIT_DEFAULT_DIVISOR;
uint8_t access_mode = ACCESS_LOW_THEN_HIGH;
bool expecting_high_byte = false;
// Holds the first half of a reload value; the old divisor stays in force until the second arrives.
uint8_t pending_low_byte = 0;
// The period in force started at period_start_ns; interrupts_in_period of it
// have come. Deadlines come from this exact count, so nothing drifts.
uint64_t period_start_ns = 0;
uint64_t interrupts_in_period = 0;
uint64_t interrupt_count = 0;

uint64_t deadline_of(uint64_t interrupt_number) {
    // At divisor 65536 the product outgrows 64 bits from interrupt 281475 on, a little over four
    // hours in, hence the 128-bit type.
    const unsigned __int128 input_ticks =
        static_cast<unsigned __int128>(interrupt_number) * divisor * NS_PER_SECOND;
    // Rounds up, so no interrupt comes early: at divisor 65536 the first falls 54925402 ns after
    // the start and the second at 109850803, not at twice the rounded first.
    return period_start_ns +
           static_cast<uint64_t>((input_ticks + PIT_INPUT_CLOCK_HZ - 1) / PIT_INPUT_CLOCK_HZ);
}

void on_timer_output();

void schedule_next() {
    schedule_event(EventSlot::timer, deadline_of(interrupts_in_period + 1), on_timer_output);
}

void on_timer_output() {
    ++interrupts_in_period;
    // Unlike interrupts_in_period, this total is not cleared by a new divisor.
    ++interrupt_count;
    raise_irq(TIMER_IRQ_LINE);
    schedule_next();
}

// A complete reload value restarts the count from now.
void load_divisor(uint16_t reload) {
    divisor = reload == 0 ? PIT_DEFAULT_DIVISOR : reload;
    period_start_ns = now_ns();
    interrupts_in_period = 0;
    schedule_next();
}

uint8_t read_pit_port(uint16_t) { return 0xFF; }

void write_pit_port(uint16_t port, uint8_t value) {
    if (port == PIT_MODE_PORT) {
        if ((value & CONTROL_CHANNEL_MASK) != 0) return;  // only channel 0 is wired
        if ((value & CONTROL_ACCESS_MASK) == 0) return;   // counter latch: nothing to read
        access_mode = value & CONTROL_ACCESS_MASK;
        // A new control word drops a half-written pair, so the next data byte counts as a low byte
        // again.
        expecting_high_byte = false;
        return;
    }
    if (port != PIT_CHANNEL_0_PORT) return;
    switch (access_mode) {
        case ACCESS_LOW_ONLY:
            load_divisor(value);
            break;
        case ACCESS_HIGH_ONLY:
            // The low byte is taken as zero: 12h loads 1200h, or 4608, and 00h loads the default
            // 65536.
            load_divisor(static_cast<uint16_t>(value << 8));
            break;
        default:
            if (!expecting_high_byte) {
                pending_low_byte = value;
                expecting_high_byte = true;
            } else {
                expecting_high_byte = false;
                // Writing A9h and then 04h gives 04A9h, or 1193, about 1000 interrupts a second.
                load_divisor(static_cast<uint16_t>(pending_low_byte | value << 8));
            }
    }
}

}  // namespace

uint32_t pit_divisor() { return divisor; }
uint64_t pit_interrupt_count() { return interrupt_count; }

void reset_pit() {
    access_mode = ACCESS_LOW_THEN_HIGH;
    expecting_high_byte = false;
    interrupt_count = 0;
    claim_ports(PIT_CHANNEL_0_PORT, PIT_MODE_PORT, read_pit_port, write_pit_port,
                profile::ISA_PORT_ACCESS_NS);
    // Schedules the first interrupt from the current time, so the clock must have been reset
    // before.
    load_divisor(0);
}

}  // namespace pc
