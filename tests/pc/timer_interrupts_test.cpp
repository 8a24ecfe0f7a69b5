// The timer, the interrupt controller and the CPU's interrupt flag, observed
// through ports and the vector table as the program sees them.
#include <gtest/gtest.h>

#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/low_memory.h"
#include "pc/pic.h"
#include "pc/pit.h"
#include "pc/ports.h"
#include "support/scripted_host.h"

namespace {

// Vectors are four bytes each, so this one lies at 8 * 4 = 20h in low memory, the address the far
// jump test uses directly.
constexpr uint8_t TIMER_VECTOR = 8;
constexpr uint64_t NS_PER_SECOND = 1'000'000'000;

// The mode byte must come first, as it makes the channel expect the low byte and then the high
// byte. A divisor of 1193 (04A9h) goes out as A9h, 04h.
void program_timer(uint16_t divisor) {
    pc::outb(pc::PIT_MODE_PORT, 0x36);
    pc::outb(pc::PIT_CHANNEL_0_PORT, static_cast<uint8_t>(divisor));
    pc::outb(pc::PIT_CHANNEL_0_PORT, static_cast<uint8_t>(divisor >> 8));
}

// Lets virtual time run to `until_ns` in steps of 10 us, as busy code does.
void run_until(uint64_t until_ns) {
    while (pc::now_ns() < until_ns) pc::spend(10'000);
}

// Shared by the tests that install counting_handler, so each sets it to 0 before installing.
int handler_calls = 0;
// Without the end-of-interrupt command the controller would hold back further timer requests and
// the count would stay at 1.
void counting_handler() {
    ++handler_calls;
    pc::outb(pc::PIC_COMMAND_PORT, pc::PIC_NONSPECIFIC_EOI);
}

// Interrupts are off while the vector changes, so none is taken through a half-written address.
// They are on afterwards whatever the state before, so a test that wants them off must call cli
// after this.
void install(pc::InterruptHandler handler) {
    pc::cli();
    pc::write_interrupt_vector(TIMER_VECTOR, pc::code_address_of(handler));
    pc::sti();
}

uint32_t bios_ticks() { return pc::read_low_memory_32(pc::BIOS_TICK_COUNT_ADDRESS); }

TEST(Timer, DivisorsGiveTheirExactInterruptRates) {
    struct Case {
        uint16_t reload;
        uint64_t seconds;
    };
    // At the PC's 1.193182 MHz timer clock these give about 60009 and 10923 interrupts. The slow
    // rate gets the longer span so that its count is large too.
    for (const Case c : {Case{1193, 60}, Case{0, 600}}) {
        testing_host::ScriptedPc machine;
        handler_calls = 0;
        install(counting_handler);
        program_timer(c.reload);
        const uint64_t start_ns = pc::now_ns();
        run_until(start_ns + c.seconds * NS_PER_SECOND);
        // A reload of 0 stands for the full 16-bit count, 65536, the slowest rate.
        const uint64_t divisor = c.reload == 0 ? 65536 : c.reload;
        const auto expected = static_cast<int>(c.seconds * pc::PIT_INPUT_CLOCK_HZ / divisor);
        // Within one of the exact count: the span's end falls between two.
        EXPECT_NEAR(handler_calls, expected, 1) << "reload " << c.reload;
    }
}

TEST(Timer, BiosHandlerCountsTimeOfDayAtPowerOn) {
    testing_host::ScriptedPc machine;
    EXPECT_EQ(pc::read_interrupt_vector(TIMER_VECTOR), pc::bios::TIMER_HANDLER_ADDRESS);
    // The timer is not programmed here, so this measures the power-on rate: 10 * 1193182 / 65536 =
    // 182.06.
    run_until(10 * NS_PER_SECOND);
    EXPECT_EQ(bios_ticks(), 182u);  // 18.2 Hz
}

TEST(Timer, ControllerHoldsTheNextRequestUntilEndOfInterrupt) {
    testing_host::ScriptedPc machine;
    // Static because the handler is a lambda without captures; it is set to 0 separately so that
    // repeated runs in one process start afresh.
    static int calls = 0;
    calls = 0;
    install([] { ++calls; });  // never acknowledges
    program_timer(1193);
    // About 50 timer periods pass, yet only the first interrupt is delivered.
    run_until(pc::now_ns() + 50'000'000);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(pc::irqs_in_service(), 1);
    pc::outb(pc::PIC_COMMAND_PORT, pc::PIC_NONSPECIFIC_EOI);
    // The request pending since then is delivered at once.
    pc::poll_step();
    EXPECT_EQ(calls, 2);
}

TEST(Timer, DisabledInterruptsWaitForSti) {
    testing_host::ScriptedPc machine;
    handler_calls = 0;
    install(counting_handler);
    program_timer(1193);
    // Must follow install, which ends by enabling interrupts.
    pc::cli();
    run_until(pc::now_ns() + 20'000'000);
    EXPECT_EQ(handler_calls, 0);
    pc::sti();
    pc::poll_step();
    // Only one request is held while the flag is clear.
    EXPECT_EQ(handler_calls, 1);
}

TEST(Timer, HandlerThatEnablesInterruptsCanBeInterruptedAgain) {
    testing_host::ScriptedPc machine;
    static int depth = 0;
    static int deepest = 0;
    static int entries = 0;
    depth = deepest = entries = 0;
    install([] {
        ++entries;
        ++depth;
        deepest = std::max(deepest, depth);
        // Nesting needs both steps: this lets the controller pass on another request, and sti lets
        // the CPU accept it.
        pc::outb(pc::PIC_COMMAND_PORT, pc::PIC_NONSPECIFIC_EOI);
        pc::sti();
        // Only the first entry lingers, for about three timer periods. The entries that nest in it
        // return quickly, one after another, so the depth reaches 2 and no more.
        if (entries == 1) {
            // Long work with interrupts on: the next timer interrupt nests.
            const uint64_t end = pc::now_ns() + 3'000'000;
            while (pc::now_ns() < end) pc::poll_step();
        }
        --depth;
    });
    program_timer(1193);
    run_until(pc::now_ns() + 10'000'000);
    EXPECT_EQ(deepest, 2);
    EXPECT_GE(entries, 4);
    EXPECT_TRUE(pc::interrupts_enabled());
}

TEST(Timer, FarJumpToTheSavedBiosHandlerAdvancesTheTimeOfDay) {
    testing_host::ScriptedPc machine;
    static pc::FarAddress saved{};
    // The vector is replaced in two halves, offset at 20h and segment at 22h; an interrupt between
    // the writes would jump to a mixed address.
    pc::cli();
    saved = {pc::read_low_memory_16(0x20), pc::read_low_memory_16(0x22)};
    // The new handler sends no end-of-interrupt itself. It relies on the BIOS handler it jumps to,
    // which is why nothing may be left in service at the end.
    const pc::FarAddress chained = pc::code_address_of([] { pc::far_jump(saved); });
    pc::write_low_memory_16(0x20, chained.offset);
    pc::write_low_memory_16(0x22, chained.segment);
    pc::sti();
    EXPECT_EQ(saved, pc::bios::TIMER_HANDLER_ADDRESS);
    run_until(NS_PER_SECOND);
    EXPECT_EQ(bios_ticks(), 18u);
    EXPECT_EQ(pc::irqs_in_service(), 0);
}

TEST(Ports, UnclaimedPortsReadFFAndSixteenBitAccessSpansTwoPorts) {
    testing_host::ScriptedPc machine;
    EXPECT_EQ(pc::inb(0x3F0), 0xFF);
    EXPECT_EQ(pc::inw(0x3F0), 0xFFFF);
    static uint8_t written[2];
    // The read handler returns the low byte of the port number, 00h and 01h, so the word read at
    // 300h is 0100h. The last argument is the time one access costs, 100 ns.
    pc::claim_ports(
        0x300, 0x301, [](uint16_t port) { return static_cast<uint8_t>(port & 0xFF); },
        [](uint16_t port, uint8_t value) { written[port - 0x300] = value; }, 100);
    // The low byte goes to the lower port: EFh to 300h, BEh to 301h.
    pc::outw(0x300, 0xBEEF);
    EXPECT_EQ(written[0], 0xEF);
    EXPECT_EQ(written[1], 0xBE);
    EXPECT_EQ(pc::inw(0x300), 0x0100);
    const uint64_t before = pc::now_ns();
    pc::outb(0x300, 1);
    EXPECT_EQ(pc::now_ns() - before, 100u);
}

}  // namespace
