// Virtual time of the emulated PC. Time moves only when the program touches the
// hardware (`spend`); every device deadline is an event at an exact instant,
// and due interrupts are taken at those points.
#pragma once

#include <cstdint>

namespace pc {

// The devices that keep a deadline on the clock; one slot each.
enum class EventSlot : uint8_t { timer, vga_frame, gf1_output, count };

using EventCallback = void (*)();

namespace detail {
inline uint64_t now_ns = 0;
// The earliest instant at which `spend` must leave its fast path.
inline uint64_t next_check_ns = 0;
void run_until(uint64_t target_ns);
}  // namespace detail

// The current virtual time in nanoseconds since power-on.
inline uint64_t now_ns() { return detail::now_ns; }

// Lets cost_ns of virtual time pass, firing device events and taking due
// interrupts on the way. Called by every port, video-memory and polling access.
inline void spend(uint64_t cost_ns) {
    const uint64_t target_ns = detail::now_ns + cost_ns;
    if (target_ns < detail::next_check_ns) [[likely]] {
        detail::now_ns = target_ns;
        return;
    }
    detail::run_until(target_ns);
}

// One turn of a loop that waits on a byte in memory that an interrupt changes.
// Turns in which nothing can happen cost no host time.
void poll_step();

// Sets (or moves) the deadline of a device's event; the callback runs once
// when virtual time reaches it.
void schedule_event(EventSlot slot, uint64_t deadline_ns, EventCallback callback);
void cancel_event(EventSlot slot);

// Makes the next `spend` look for a deliverable interrupt (after `sti` or an
// end-of-interrupt).
inline void request_interrupt_check() { detail::next_check_ns = 0; }

// Power-on state: time zero, no events.
void reset_clock();

}  // namespace pc
