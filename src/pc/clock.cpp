#include "pc/clock.h"

#include <algorithm>
#include <array>
#include <limits>

#include "pc/cpu.h"
#include "pc/profile.h"

namespace pc {
namespace {

constexpr uint64_t NEVER = std::numeric_limits<uint64_t>::max();

struct Event {
    uint64_t deadline_ns = NEVER;
    EventCallback callback = nullptr;
};

std::array<Event, static_cast<size_t>(EventSlot::count)> events;

uint64_t earliest_deadline() {
    uint64_t earliest = NEVER;
    for (const Event& event : events) earliest = std::min(earliest, event.deadline_ns);
    return earliest;
}

// Runs every event whose deadline has come, in deadline order.
void fire_due_events() {
    for (;;) {
        Event* due = nullptr;
        for (Event& event : events) {
            if (event.deadline_ns <= detail::now_ns &&
                (due == nullptr || event.deadline_ns < due->deadline_ns)) {
                due = &event;
            }
        }
        if (due == nullptr) return;
        const EventCallback callback = due->callback;
        due->deadline_ns = NEVER;
        callback();
    }
}

}  // namespace

namespace detail {

void run_until(uint64_t target_ns) {
    for (;;) {
        // A handler takes time of its own and may run past the target; time
        // then simply stands where the handler left it.
        if (take_pending_interrupt()) continue;
        const uint64_t deadline = earliest_deadline();
        if (deadline > target_ns) break;
        now_ns = std::max(now_ns, deadline);
        fire_due_events();
    }
    now_ns = std::max(now_ns, target_ns);
    next_check_ns = earliest_deadline();
}

}  // namespace detail

void poll_step() {
    // Nothing a polling loop can see changes before the next event, so the
    // turns that end before it are taken at once; the turn that reaches it
    // runs the event as a turn-by-turn loop would, at the same instant.
    const uint64_t now = detail::now_ns;
    const uint64_t step = profile::POLL_STEP_NS;
    if (detail::next_check_ns > now + step) {
        detail::now_ns += (detail::next_check_ns - now - 1) / step * step;
    }
    spend(step);
}

void schedule_event(EventSlot slot, uint64_t deadline_ns, EventCallback callback) {
    events[static_cast<size_t>(slot)] = Event{deadline_ns, callback};
    detail::next_check_ns = std::min(detail::next_check_ns, deadline_ns);
}

void cancel_event(EventSlot slot) { events[static_cast<size_t>(slot)] = Event{}; }

void reset_clock() {
    detail::now_ns = 0;
    detail::next_check_ns = 0;
    events.fill(Event{});
}

}  // namespace pc
