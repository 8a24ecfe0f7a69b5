// The player's clock: the interrupt-8 handler at about 1000 Hz that runs the
// scenes' timer tasks, derives the module ticks from a phase accumulator,
// calls the engine and the two voice phases, and passes every 55th interrupt
// on to the handler that was there before.
#pragma once

#include <cstdint>

#include "pc/low_memory.h"

namespace player {

// Timer channel 0 divisor: 1193182 Hz / 1193 = 1000.15 interrupts per second.
constexpr uint16_t PIT_DIVISOR = 1193;
// Module ticks per second from `start_player` until an Fxx of 20h or more.
constexpr uint16_t DEFAULT_TICK_RATE = 50;
// Every this many interrupts one goes on to the previous handler.
constexpr uint16_t BIOS_CHAIN_INTERVAL = 55;

// Interrupts between two calls of each task while it is on.
constexpr int16_t ROTATION_TASK_INTERVAL = 12;
constexpr int16_t MORPH_TASK_INTERVAL = 10;
constexpr int16_t CAMERA_TASK_INTERVAL = 24;

// A scene's routine that the timer interrupt calls at a fixed interval.
struct TimerTask {
    uint8_t on_flag = 0;    // 1: the task runs; anything else: it does not
    int16_t countdown = 0;  // interrupts left to the next call; moves only while on
};

// The three tasks, handled in this order. The scenes switch a task by
// toggling its on-flag between 0 and 1.
inline TimerTask rotation_task{};  // `advance_rotation_angles`, every 12
inline TimerTask morph_task{};     // `count_down_morph`, every 10
inline TimerTask camera_task{};    // `step_camera_flight`, every 24

inline uint8_t& rotation_task_on = rotation_task.on_flag;
inline int16_t& rotation_task_countdown = rotation_task.countdown;
inline uint8_t& morph_running = morph_task.on_flag;
inline int16_t& morph_task_countdown = morph_task.countdown;
inline uint8_t& camera_task_on = camera_task.on_flag;
inline int16_t& camera_task_countdown = camera_task.countdown;

// Tick clock and chaining state.
inline uint32_t tick_step = 0;   // added to `tick_phase` per interrupt: rate x 2^32 / 1000
inline uint32_t tick_phase = 0;  // each carry out of 32 bits is one module tick
inline uint16_t subtick = 0;     // interrupts since the last module tick
inline uint16_t bios_chain_countdown = 0;  // interrupts to the next chained one
inline pc::FarAddress old_timer_vector{};  // the interrupt-8 vector found at start

// `tick_step` for rate ticks per second: rate x 2^32 / 1000, rounded down.
uint32_t tick_step_for_rate(uint32_t rate);

// Installs the handler on interrupt 8, sets the timer to 1000 Hz and the tick
// rate to 50, switches the card's output on. Called once by `run_demo` after
// `reset_song_position` and a successful `load_module_file`.
void start_player();

// Puts the timer and interrupt 8 back, switches the card's output off and
// stops voices 19..0. Called by the shell after the last cue or on an error
// exit once playback runs.
void stop_player();

// The interrupt-8 handler; the hardware enters it, nothing calls it.
void handle_timer_interrupt();

// The handler's common exit: counts down to the next chained interrupt and
// passes that one on to `old_timer_vector`.
void leave_timer_interrupt();

}  // namespace player
