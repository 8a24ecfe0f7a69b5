#include "shell/sine_table.h"

namespace shell {

std::array<SineEntry, SINE_STEPS> sine_table{};

void build_sine_table(uint16_t) {}

}  // namespace shell
