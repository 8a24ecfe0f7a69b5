/*
 * Takes over the timer vector with a handler that counts interrupts, sets the music cue when a
 * scripted count is reached and notes the virtual time. start_cue_script resets the shared script
 * state before it hooks the vector.
 */
#include "support/cue_script.h"

#include <array>
#include <cassert>

#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/low_memory.h"
#include "pc/pic.h"
#include "pc/ports.h"
#include "player/player_state.h"

namespace testing_host {
namespace {

constexpr uint8_t TIMER_VECTOR = 8;
constexpr uint32_t MAX_CHANGES = 16;

std::array<CueChange, MAX_CHANGES> changes_made{};
std::array<uint64_t, MAX_CHANGES> change_times_ns{};
uint32_t change_count = 0;
uint32_t next_change = 0;
uint32_t interrupts = 0;
uint32_t last_interrupt = 0;

void cue_script_handler() {
    ++interrupts;
    // Acknowledged before the possible throw, since the PIC would otherwise hold back later timer
    // interrupts.
    pc::outb(pc::PIC_COMMAND_PORT, pc::PIC_NONSPECIFIC_EOI);
    if (interrupts >= last_interrupt) throw CueScriptOver{};
    // Changes with the same interrupt number are all made at once and the last one stands. An
    // entry out of order holds up those behind it.
    while (next_change < change_count && changes_made[next_change].interrupt <= interrupts) {
        player::music_sync = changes_made[next_change].cue;
        change_times_ns[next_change] = pc::now_ns();
        ++next_change;
    }
}

}  // namespace

void start_cue_script(std::initializer_list<CueChange> changes, uint32_t give_up_interrupt) {
    assert(changes.size() <= MAX_CHANGES);
    change_count = 0;
    for (const CueChange change : changes) changes_made[change_count++] = change;
    change_times_ns.fill(0);
    next_change = 0;
    interrupts = 0;
    last_interrupt = give_up_interrupt;
    pc::cli();
    pc::write_interrupt_vector(TIMER_VECTOR, pc::code_address_of(cue_script_handler));
    pc::sti();
}

uint64_t cue_change_time_ns(uint32_t index) { return change_times_ns[index]; }

}  // namespace testing_host
