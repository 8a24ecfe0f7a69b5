// The prompt for the UltraSound's base port, the run's only input.
#pragma once

#include <array>
#include <cstdint>

namespace shell {

// The five base ports the prompt offers, for the keys "1" to "5".
constexpr std::array<uint16_t, 5> GUS_PORT_CHOICES = {0x210, 0x220, 0x230, 0x240, 0x250};

// The prompt's text: code page 437, CR LF line ends, "$"-terminated, the
// cursor left behind the "?".
extern const char PORT_PROMPT[];

// Called first by the sequence: sets text mode, prints the prompt and reads
// keys until one of "1" to "5" is pressed; the choice lands in `gus_base_port`.
void ask_gus_port();

}  // namespace shell
