// The UltraSound's base I/O port, shared by the port prompt and the player.
#pragma once

#include <cstdint>

namespace player {

// 210h, 220h, 230h, 240h or 250h: written once by the port prompt before any
// routine of the player runs; every card access of the player is relative to
// it. 220h until the prompt has run.
inline uint16_t gus_base_port = 0x220;

}  // namespace player
