// The ways a run ends early: the data file's two error exits, and the plain
// exit to DOS every road out of the run takes.
#pragma once

#include <cstdint>

namespace shell {

// Printed when the module cannot be loaded. Code page 437, "$"-terminated.
extern const char PLAYER_ERROR_MESSAGE[];
// Printed when the data file cannot be opened; the character before the "$"
// is filled in with the DOS error code.
extern char OPEN_ERROR_MESSAGE[];
// Printed when a read of the data file fails; filled in the same way.
extern char READ_ERROR_MESSAGE[];

// Called by the data-file reader with the DOS error code of a failed open or
// read (the low byte is shown); stop playback, show the message, end the run.
[[noreturn]] void exit_on_open_error(uint16_t error_code);
[[noreturn]] void exit_on_read_error(uint16_t error_code);

// Ends the run through DOS function 4Ch, with no return code set.
[[noreturn]] void exit_to_dos();

}  // namespace shell
