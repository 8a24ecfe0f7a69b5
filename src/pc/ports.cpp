#include "pc/ports.h"

#include <stdexcept>

namespace pc {
namespace {

uint8_t read_empty_bus(uint16_t) { return 0xFF; }
void write_empty_bus(uint16_t, uint8_t) {}

uint8_t devices_in_use = 1;

}  // namespace

void claim_ports(uint16_t first, uint16_t last, PortReader reader, PortWriter writer,
                 uint64_t access_ns) {
    uint8_t index = 0;
    for (uint8_t i = 1; i < devices_in_use; ++i) {
        const detail::PortDevice& device = detail::port_devices[i];
        if (device.reader == reader && device.writer == writer && device.access_ns == access_ns) {
            index = i;
        }
    }
    if (index == 0) {
        if (devices_in_use == detail::MAX_PORT_DEVICES) throw std::length_error("port bus full");
        index = devices_in_use++;
        detail::port_devices[index] = {reader, writer, access_ns};
    }
    for (uint32_t port = first; port <= last; ++port) detail::port_owner[port] = index;
}

void reset_ports() {
    devices_in_use = 1;
    detail::port_devices.fill({read_empty_bus, write_empty_bus, profile::ISA_PORT_ACCESS_NS});
    detail::port_owner.fill(0);
}

}  // namespace pc
