#include "shell/data_file.h"

#include "pc/dos.h"
#include "shell/error_exits.h"

namespace shell {

const char DATA_FILE_NAME[] = "KELVORA.DAT";
uint16_t data_file_handle = 0;

void open_data_file() {
    const pc::dos::Result opened = pc::dos::open_file(DATA_FILE_NAME, pc::dos::ACCESS_READ_ONLY);
    if (opened.carry) exit_on_open_error(opened.ax);
    data_file_handle = opened.ax;
}

void read_data_file(void* destination, uint16_t count) {
    // The count actually read is not looked at: a short file is no error.
    const pc::dos::Result read = pc::dos::read_file(data_file_handle, destination, count);
    if (read.carry) exit_on_read_error(read.ax);
}

void close_data_file() { pc::dos::close_file(data_file_handle); }

}  // namespace shell
