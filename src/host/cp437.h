// Code page 437 to UTF-8, for the terminal that stands in for the DOS screen.
#pragma once

#include <string>
#include <string_view>

namespace host {

// Every byte is a character: printable bytes become their code page 437
// glyphs; CR, LF, TAB and backspace act as on the DOS console; BEL and the
// other control bytes become their glyphs, so no byte reaches the terminal as
// a control sequence.
std::string cp437_to_utf8(std::string_view cp437);

}  // namespace host
