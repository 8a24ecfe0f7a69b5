// The processor's interrupt flag and the taking of hardware interrupts.
#pragma once

namespace pc {

// `cli` and `sti`: the program disables and enables interrupts explicitly.
void cli();
void sti();
bool interrupts_enabled();

// Takes the interrupt that the controller presents, if the flag is set: clears
// the flag, calls the handler that the vector table names, restores the flag.
// Called by the clock at every point where time moves; returns whether one was
// taken.
bool take_pending_interrupt();

// Power-on state: interrupts enabled (DOS runs programs with IF set).
void reset_cpu();

}  // namespace pc
