// DOS functions 09h and 4Ch: console output and the program's end.
#include <cstring>
#include <string_view>

#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/machine.h"
#include "pc/profile.h"

namespace pc::dos {

void print_string(const char* text) {
    spend(profile::SERVICE_CALL_NS);
    const char* end = std::strchr(text, '$');
    // A string without its "$" would run through memory; DOS prints until it
    // finds one, so here the C string's own end stops it.
    const size_t length = end ? static_cast<size_t>(end - text) : std::strlen(text);
    console().write_text(std::string_view(text, length));
}

void terminate(uint8_t return_code) {
    spend(profile::SERVICE_CALL_NS);
    throw ProgramEnded{return_code};
}

}  // namespace pc::dos
