/*
 * Maps each port to a slot in a small device table, which the inline accessors in the header use
 * to find the reader, writer and cost. Slot 0 is the empty bus, and claims fill the slots after
 * it. Polling goes through the same table but jumps virtual time over reads that cannot differ.
 */
#include "pc/ports.h"

#include <algorithm>
#include <stdexcept>

namespace pc {
namespace {

uint8_t read_empty_bus(uint16_t) { return 0xFF; }
void write_empty_bus(uint16_t, uint8_t) {}

uint8_t devices_in_use = 1;

}  // namespace

void claim_ports(uint16_t first, uint16_t last, PortReader reader, PortWriter writer,
                 uint64_t access_ns, PortChangeTime change_time) {
    const detail::PortDevice claimed{reader, writer, access_ns, change_time};
    uint8_t index = 0;
    for (uint8_t i = 1; i < devices_in_use; ++i) {
        const detail::PortDevice& device = detail::port_devices[i];
        // An identical claim shares its slot, so a device with several port ranges uses only one.
        if (device.reader == reader && device.writer == writer && device.access_ns == access_ns &&
            device.change_time == change_time) {
            index = i;
        }
    }
    if (index == 0) {
        if (devices_in_use == detail::MAX_PORT_DEVICES) throw std::length_error("port bus full");
        index = devices_in_use++;
        detail::port_devices[index] = claimed;
    }
    // The 32-bit counter lets a range end at FFFFh; a 16-bit one would wrap and never stop.
    for (uint32_t port = first; port <= last; ++port) detail::port_owner[port] = index;
}

uint8_t poll_port_until(uint16_t port, uint8_t mask, uint8_t wanted) {
    const detail::PortDevice& device = detail::port_devices[detail::port_owner[port]];
    for (;;) {
        // The value read now holds until the device's next change of the
        // masked bits.
        const uint64_t read_ns = detail::now_ns;
        // Asked before inb, which spends time; without a change_time nothing is skipped.
        const uint64_t value_holds_until =
            device.change_time != nullptr ? device.change_time(port, mask) : read_ns;
        const uint8_t value = inb(port);
        if ((value & mask) == wanted) return value;
        // Until then, and while no event is due, every read repeats it: take
        // those reads at once, as whole reads.
        const uint64_t now = detail::now_ns;
        const uint64_t quiet_until = std::min(value_holds_until, detail::next_check_ns);
        const uint64_t step = device.access_ns;
        if (step != 0 && quiet_until > now + step) {
            // At time 0 with step 1000 and quiet_until 3500 this adds 3000: whole reads only,
            // always stopping short of quiet_until.
            detail::now_ns += (quiet_until - now - 1) / step * step;
        }
    }
}

void reset_ports() {
    devices_in_use = 1;
    detail::port_devices.fill(
        {read_empty_bus, write_empty_bus, profile::ISA_PORT_ACCESS_NS, nullptr});
    detail::port_owner.fill(0);
}

}  // namespace pc
