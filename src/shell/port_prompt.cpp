/*
 * Switches to text mode, prints the menu through DOS, then waits for keys, ignoring all but the
 * menu's digits, and stores the matching port for the player.
 */
#include "shell/port_prompt.h"

#include "pc/bios.h"
#include "pc/bios_video.h"
#include "pc/dos.h"
#include "player/card_port.h"

namespace shell {
const char PORT_PROMPT[] =
    "If Ya DoNt HaVE a GrAViZ UlTrA ZoUnD..\r\n"
    "JuZt EnTeR 5 ..UsUallY DoeSnT CrAscH..\r\n"
    "\r\n"
    "1: 210h\r\n"
    "2: 220h\r\n"
    "3: 230h\r\n"
    "4: 240h\r\n"
    "5: 250h\r\n"
    "\r\n"
    "?$";

void ask_gus_port() {
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_TEXT_80X25);
    pc::dos::print_string(PORT_PROMPT);
    for (;;) {
        // Only the character code counts; extended keys have none.
        const uint8_t character = pc::bios::wait_key().character;
        if (character >= '1' && character <= '5') {
            // The digit's distance from '1' is the index: '3' gives 2, hence 230h.
            player::gus_base_port = GUS_PORT_CHOICES[character - '1'];
            return;
        }
    }
}

}  // namespace shell
