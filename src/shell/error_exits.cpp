#include "shell/error_exits.h"

#include <cstring>

#include "pc/bios_video.h"
#include "pc/dos.h"
#include "player/timer_interrupt.h"

namespace shell {
namespace {

constexpr uint8_t ERROR_DIGIT_BASE = 0x30;  // code 2 shows as "2"

// Puts the error character into the slot in front of the message's "$",
// stops the music and shows the message on the text screen.
[[noreturn]] void exit_with_error_message(char* message, uint16_t error_code) {
    char* dollar = std::strchr(message, '$');
    dollar[-1] = static_cast<char>(static_cast<uint8_t>(error_code) + ERROR_DIGIT_BASE);
    player::stop_player();
    pc::bios::set_video_mode(pc::bios::VIDEO_MODE_TEXT_80X25);
    pc::dos::print_string(message);
    exit_to_dos();
}

}  // namespace

const char PLAYER_ERROR_MESSAGE[] =
    "ERRRRoR!: GUS Init FaILeD oR KeLvOrA.MoD is missing!\r\n\r\n$";
char OPEN_ERROR_MESSAGE[] = "\r\nB\x92" "D Or MiZZinG KeLvOrA.DaT ! DoZERRoRCoDe: ?$";
char READ_ERROR_MESSAGE[] = "ERRRRoR EnCouNtErEd iN fiLE KeLvOrA.DaT ! DoZERRoRCoDe: ?$";

void exit_on_open_error(uint16_t error_code) {
    exit_with_error_message(OPEN_ERROR_MESSAGE, error_code);
}

void exit_on_read_error(uint16_t error_code) {
    exit_with_error_message(READ_ERROR_MESSAGE, error_code);
}

void exit_to_dos() { pc::dos::terminate(0); }

}  // namespace shell
