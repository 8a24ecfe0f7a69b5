// Turns the bytes a terminal sends into BIOS keystrokes (character code and
// scan code of a US keyboard), escape sequences for arrows and function keys
// included.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "pc/host_interfaces.h"

namespace host {

struct DecodedKey {
    pc::KeyStroke key;
    size_t bytes_used = 0;  // how many input bytes the key took
};

// Decodes the first key in `input`. Returns nullopt when `input` is the
// beginning of an escape sequence that needs more bytes; a lone ESC with
// input_complete set is the Escape key.
std::optional<DecodedKey> decode_key(std::string_view input, bool input_complete);

}  // namespace host
