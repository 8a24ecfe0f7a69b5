/*
 * Keeps the host's three interfaces and resets the devices in a fixed order. The pointers do not
 * own their objects, so the host must keep them alive, and the accessors may be used only after
 * power_on.
 */
#include "pc/machine.h"

#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/cpu.h"
#include "pc/dos.h"
#include "pc/gf1.h"
#include "pc/low_memory.h"
#include "pc/pic.h"
#include "pc/pit.h"
#include "pc/ports.h"
#include "pc/vga.h"

namespace pc {
namespace {
Console* attached_console = nullptr;
Display* attached_display = nullptr;
Speaker* attached_speaker = nullptr;
}  // namespace

void power_on(Console& console, Display& display, Speaker& speaker) {
    attached_console = &console;
    attached_display = &display;
    attached_speaker = &speaker;
    reset_clock();
    reset_cpu();
    // Empties the bus, so it must precede the device resets that claim ports.
    reset_ports();
    reset_low_memory();
    reset_pic();
    reset_pit();
    reset_vga();
    reset_gf1();
    bios::reset_bios();
    dos::reset_dos();
}

Console& console() { return *attached_console; }
Display& display() { return *attached_display; }
Speaker& speaker() { return *attached_speaker; }

}  // namespace pc
