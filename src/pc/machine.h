// The emulated PC as a whole: which host it talks to, and power-on.
#pragma once

#include "pc/host_interfaces.h"

namespace pc {

// Brings every device to its power-on state and connects the host. Called by
// `main` (and by tests) before the program's entry.
void power_on(Console& console, Display& display, Speaker& speaker);

Console& console();
Display& display();
Speaker& speaker();

}  // namespace pc
