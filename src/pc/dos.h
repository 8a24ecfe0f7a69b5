// DOS services (interrupt 21h) that the program uses. Each call returns what
// DOS returns in registers: the carry flag and AX (an error code when carry is
// set). Files are looked up in the host's current directory, never written.
#pragma once

#include <cstdint>

namespace pc::dos {

// DOS error codes, as DOS returns them in AX with carry set.
constexpr uint16_t ERROR_FILE_NOT_FOUND = 2;
constexpr uint16_t ERROR_PATH_NOT_FOUND = 3;
constexpr uint16_t ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr uint16_t ERROR_ACCESS_DENIED = 5;
constexpr uint16_t ERROR_INVALID_HANDLE = 6;
constexpr uint16_t ERROR_INVALID_FUNCTION = 1;
constexpr uint16_t ERROR_INVALID_ACCESS_CODE = 0x0C;

constexpr uint8_t ACCESS_READ_ONLY = 0;

// Methods of function 42h.
constexpr uint8_t SEEK_FROM_START = 0;
constexpr uint8_t SEEK_FROM_CURRENT = 1;
constexpr uint8_t SEEK_FROM_END = 2;

struct Result {
    bool carry = false;  // set: failed, ax holds the error code
    uint16_t ax = 0;
};

struct SeekResult {
    bool carry = false;
    uint16_t error = 0;     // AX when carry is set
    uint32_t position = 0;  // DX:AX when carry is clear
};

// 09h: prints the bytes up to (not including) the first "$".
void print_string(const char* text);
// 3Dh: opens an existing file; only access mode 0 (read) is granted.
Result open_file(const char* name, uint8_t access_mode);
// 3Fh: reads up to count bytes; AX is the number read (fewer or none at the
// end of the file, without error).
Result read_file(uint16_t handle, void* destination, uint16_t count);
// 3Eh: closes a handle.
Result close_file(uint16_t handle);
// 42h: moves the file position by a signed 32-bit distance (CX:DX).
SeekResult set_file_position(uint16_t handle, uint8_t method, int32_t distance);
// 4Ch: ends the program; never returns.
[[noreturn]] void terminate(uint8_t return_code);

// The program ended through 4Ch: unwinds to `main` or the test harness.
struct ProgramEnded {
    uint8_t return_code = 0;
};

// Test seam: the next read fails with this DOS error code.
void fail_next_read(uint16_t error_code);

// Power-on state: no files open.
void reset_dos();

}  // namespace pc::dos
