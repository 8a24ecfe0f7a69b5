// The I/O port bus. Devices claim port ranges; an access costs the claiming
// device's bus time; a port nobody claims reads FFh and ignores writes.
#pragma once

#include <array>
#include <cstdint>

#include "pc/clock.h"
#include "pc/profile.h"

namespace pc {

using PortReader = uint8_t (*)(uint16_t port);
using PortWriter = void (*)(uint16_t port, uint8_t value);
// For a port whose value changes with time alone (a status port): the first
// instant from now at which the bits in mask may read differently.
using PortChangeTime = uint64_t (*)(uint16_t port, uint8_t mask);

// Claims ports first..last (inclusive) for a device whose every access costs
// access_ns. A later claim of the same port replaces the earlier one.
void claim_ports(uint16_t first, uint16_t last, PortReader reader, PortWriter writer,
                 uint64_t access_ns, PortChangeTime change_time = nullptr);

namespace detail {
struct PortDevice {
    PortReader reader;
    PortWriter writer;
    uint64_t access_ns;
    PortChangeTime change_time;
};
constexpr uint8_t MAX_PORT_DEVICES = 32;
inline std::array<PortDevice, MAX_PORT_DEVICES> port_devices{};
// Index into port_devices for each port; 0 is the empty bus.
inline std::array<uint8_t, 0x10000> port_owner{};
}  // namespace detail

// `in al, dx` and `out dx, al`.
inline uint8_t inb(uint16_t port) {
    const detail::PortDevice& device = detail::port_devices[detail::port_owner[port]];
    const uint8_t value = device.reader(port);
    spend(device.access_ns);
    return value;
}
inline void outb(uint16_t port, uint8_t value) {
    const detail::PortDevice& device = detail::port_devices[detail::port_owner[port]];
    device.writer(port, value);
    spend(device.access_ns);
}

// `in ax, dx` and `out dx, ax`: the port and the one after it, low byte first,
// in one bus cycle.
inline uint16_t inw(uint16_t port) {
    const detail::PortDevice& low = detail::port_devices[detail::port_owner[port]];
    const uint16_t next = static_cast<uint16_t>(port + 1);
    const detail::PortDevice& high = detail::port_devices[detail::port_owner[next]];
    const uint16_t value = static_cast<uint16_t>(low.reader(port) | (high.reader(next) << 8));
    spend(low.access_ns);
    return value;
}
inline void outw(uint16_t port, uint16_t value) {
    const detail::PortDevice& low = detail::port_devices[detail::port_owner[port]];
    const uint16_t next = static_cast<uint16_t>(port + 1);
    const detail::PortDevice& high = detail::port_devices[detail::port_owner[next]];
    low.writer(port, static_cast<uint8_t>(value));
    high.writer(next, static_cast<uint8_t>(value >> 8));
    spend(low.access_ns);
}

// `in al, dx` / `and al, mask` / `cmp al, wanted` / `jne` as a loop: reads
// the port until the masked bits equal wanted and returns the last value.
// Reads that could only repeat the same value cost no host time.
uint8_t poll_port_until(uint16_t port, uint8_t mask, uint8_t wanted);

// Power-on state: every port unclaimed.
void reset_ports();

}  // namespace pc
