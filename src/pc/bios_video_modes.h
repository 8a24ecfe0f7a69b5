// The register, memory and palette state a mode set leaves, shared by the
// BIOS's interrupt 10h service and the VGA's power-on.
#pragma once

#include <cstdint>

#include "pc/bios_video.h"

namespace pc::bios {

// Loads the mode's registers and default palette and clears its video memory,
// without touching the host and without virtual time. Returns false for a mode
// the BIOS does not know (nothing is changed then).
bool load_video_mode(uint8_t mode);

}  // namespace pc::bios
