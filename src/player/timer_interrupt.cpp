/*
 * Drives playback from interrupt 8. Each interrupt runs the scenes' tasks, then adds to a 32-bit
 * phase; a carry runs the row engine, the fourth interrupt after it ramps the voices down and the
 * fifth updates them. `start_player` must come first: it saves the vector that chaining and
 * `stop_player` use.
 */
#include "player/timer_interrupt.h"

#include "pc/cpu.h"
#include "pc/low_memory.h"
#include "pc/pic.h"
#include "pc/pit.h"
#include "pc/ports.h"
#include "player/card_driver.h"
#include "player/player_state.h"
#include "player/row_engine.h"
#include "scenes/dots/timer_tasks.h"

namespace player {
namespace {

// Interrupt 8's vector in the vector table: offset word, then segment word.
constexpr uint16_t TIMER_VECTOR_OFFSET_ADDRESS = 0x0020;
constexpr uint16_t TIMER_VECTOR_SEGMENT_ADDRESS = 0x0022;
// Channel 0, low byte then high byte, mode 3, binary.
constexpr uint8_t PIT_CHANNEL_0_MODE_3 = 0x36;
// Divisor 65536 as the timer takes it: a reload of 0.
constexpr uint16_t PIT_NORMAL_RELOAD = 0;
// So that no voice phase runs before the first module tick.
constexpr uint16_t SUBTICK_AT_START = 20;
constexpr uint16_t RAMP_DOWN_SUBTICK = 4;
constexpr uint16_t UPDATE_SUBTICK = 5;

struct TaskEntry {
    TimerTask* task;
    int16_t interval;
    void (*routine)();
};

void program_timer(uint16_t reload) {
    pc::outb(pc::PIT_MODE_PORT, PIT_CHANNEL_0_MODE_3);
    pc::outb(pc::PIT_CHANNEL_0_PORT, static_cast<uint8_t>(reload));
    pc::outb(pc::PIT_CHANNEL_0_PORT, static_cast<uint8_t>(reload >> 8));
}

// Two separate writes, so callers keep interrupts off: one arriving in between would jump through
// a mixed address.
void write_timer_vector(pc::FarAddress address) {
    pc::write_low_memory_16(TIMER_VECTOR_OFFSET_ADDRESS, address.offset);
    pc::write_low_memory_16(TIMER_VECTOR_SEGMENT_ADDRESS, address.segment);
}

void run_due_tasks() {
    const TaskEntry tasks[] = {
        {&rotation_task, ROTATION_TASK_INTERVAL, scenes::advance_rotation_angles},
        {&morph_task, MORPH_TASK_INTERVAL, scenes::count_down_morph},
        {&camera_task, CAMERA_TASK_INTERVAL, scenes::step_camera_flight},
    };
    for (const TaskEntry& entry : tasks) {
        if (entry.task->on_flag != 1) continue;
        --entry.task->countdown;
        // A countdown still at 0 when its task is switched on drops to -1, so the routine runs on
        // the next interrupt.
        if (entry.task->countdown > 0) continue;
        entry.routine();
        // Reloaded even when the routine switched its task off.
        entry.task->countdown = entry.interval;
    }
}

}  // namespace

// Dividing in two steps stays within 32 bits for rates below 1000. Rate 50: 3276800 / 1000 gives
// 3276, the remainder 800 gives 52428, together 214748364.
uint32_t tick_step_for_rate(uint32_t rate) {
    const uint32_t scaled = rate * 65536;
    const uint32_t high = scaled / 1000;
    const uint32_t low = scaled % 1000 * 65536 / 1000;
    return high << 16 | low;
}

void start_player() {
    pc::cli();
    bios_chain_countdown = BIOS_CHAIN_INTERVAL;
    for (uint16_t k = 0; k < channel_count && k < MAX_CHANNELS; ++k) {
        channels[k].frequency = 0;
        channels[k].volume = 0;
    }
    // Read before the new vector goes in, or the handler would chain to itself.
    old_timer_vector = pc::FarAddress{pc::read_low_memory_16(TIMER_VECTOR_OFFSET_ADDRESS),
                                      pc::read_low_memory_16(TIMER_VECTOR_SEGMENT_ADDRESS)};
    write_timer_vector(pc::code_address_of(handle_timer_interrupt));
    program_timer(PIT_DIVISOR);
    tick_step = tick_step_for_rate(DEFAULT_TICK_RATE);
    tick_phase = 0;
    subtick = SUBTICK_AT_START;
    pc::outb(static_cast<uint16_t>(gus_base_port + GUS_MIX_CONTROL), MIX_OUTPUT_ON);
    pc::sti();
}

void stop_player() {
    pc::cli();
    pc::outb(static_cast<uint16_t>(gus_base_port + GUS_MIX_CONTROL), MIX_OUTPUT_OFF);
    program_timer(PIT_NORMAL_RELOAD);
    write_timer_vector(old_timer_vector);
    pc::sti();
    // Each write goes to the selected voice, so this waits until the handler, which also programs
    // voices, is unhooked.
    for (int voice = ACTIVE_VOICES - 1; voice >= 0; --voice) {
        select_voice(static_cast<uint8_t>(voice));
        write_register_8(REG_VOICE_CONTROL, VOICE_STOP);
        write_register_8(REG_RAMP_CONTROL, RAMP_STOP);
    }
}

void handle_timer_interrupt() {
    // The tasks run with interrupts still disabled, before the end-of-interrupt.
    run_due_tasks();
    // From here further timer interrupts can arrive while the engine or a voice phase still runs.
    pc::outb(pc::PIC_COMMAND_PORT, pc::PIC_NONSPECIFIC_EOI);
    pc::sti();

    ++subtick;
    const uint32_t before = tick_phase;
    tick_phase += tick_step;
    // A sum below the old phase means it wrapped. At rate 50, 20 steps reach 4294967280, just
    // under 2^32, so the first tick comes on interrupt 21.
    if (tick_phase < before) {
        run_module_tick();
    } else if (subtick == RAMP_DOWN_SUBTICK) {
        ramp_down_voices();
    } else if (subtick == UPDATE_SUBTICK) {
        update_voices();
    }
    leave_timer_interrupt();
}

void leave_timer_interrupt() {
    // 1000.15 / 55 gives the old handler about 18.2 calls a second, its rate at the normal
    // divisor.
    --bios_chain_countdown;
    if (bios_chain_countdown != 0) return;
    bios_chain_countdown = BIOS_CHAIN_INTERVAL;
    pc::far_jump(old_timer_vector);
}

}  // namespace player
