// Interrupt 16h function 00h: the keyboard, served by the host's console.
#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/profile.h"

namespace pc::bios {

KeyStroke wait_key() {
    spend(profile::SERVICE_CALL_NS);
    if (std::optional<KeyStroke> key = console().wait_key()) return *key;
    throw HostStop{1, "kelvora: end of input while waiting for a key"};
}

}  // namespace pc::bios
