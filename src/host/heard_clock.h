// Where the sound output stands, in the emulated PC's virtual time: what the
// display needs to show each frame when its sound is heard.
#pragma once

#include <cstdint>

namespace host {

class HeardClock {
public:
    virtual ~HeardClock() = default;
    // Virtual time (ns since power-on) of the sound leaving the speakers now.
    virtual uint64_t heard_ns() = 0;
    // Virtual time up to which sound has been handed over so far.
    virtual uint64_t handed_ns() const = 0;
};

}  // namespace host
