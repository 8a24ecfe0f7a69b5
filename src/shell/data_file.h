// The sequential reader of the data file, KELVORA.DAT: opened once after the
// music has started, then read chunk by chunk by the scenes, never
// repositioned.
#pragma once

#include <cstdint>

namespace shell {

extern const char DATA_FILE_NAME[];
// The DOS handle of the open data file.
extern uint16_t data_file_handle;

// Called once by the sequence after playback has started; on failure ends
// the run with the open error message.
void open_data_file();
// Reads the next count bytes into destination; a short file delivers fewer
// bytes and leaves the rest as it was. On a DOS error ends the run.
void read_data_file(void* destination, uint16_t count);
// Closes the file; the sequence never calls it.
void close_data_file();

}  // namespace shell
