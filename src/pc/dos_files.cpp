// DOS functions 3Dh, 3Fh, 3Eh and 42h over the host's current directory.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string>

#include "pc/clock.h"
#include "pc/dos.h"
#include "pc/profile.h"

namespace pc::dos {
namespace {

// A DOS process has 20 handles; 0-4 are the standard devices.
constexpr uint16_t FIRST_FILE_HANDLE = 5;
// One past the last handle, so 5 to 19 leave room for 15 open files.
constexpr uint16_t HANDLE_COUNT = 20;

// Indexed by DOS handle. -1 marks a free slot because 0 is a valid host descriptor; slots 0-4 are
// never filled.
std::array<int, HANDLE_COUNT> host_descriptors = [] {
    std::array<int, HANDLE_COUNT> none{};
    none.fill(-1);
    return none;
}();
// Used up by the next read on an open handle; a read on a bad handle leaves it waiting.
std::optional<uint16_t> injected_read_error;

Result failure(uint16_t code) { return Result{true, code}; }

uint16_t error_for_errno(int error) {
    switch (error) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EMFILE:
        case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
        default: return ERROR_ACCESS_DENIED;
    }
}

// The exact name first, then the first directory entry that matches it
// without regard to case.
std::optional<std::string> find_in_current_directory(const char* name) {
    struct stat info{};
    // A directory passes this test too; `open_file` turns it down after opening.
    if (::stat(name, &info) == 0) return std::string(name);
    DIR* directory = ::opendir(".");
    if (directory == nullptr) return std::nullopt;
    std::optional<std::string> found;
    while (const dirent* entry = ::readdir(directory)) {
        if (::strcasecmp(entry->d_name, name) == 0) {
            // Copied here because `entry` belongs to the directory stream closed below. If several
            // names differ only in case, `readdir` order decides which one wins.
            found = entry->d_name;
            break;
        }
    }
    ::closedir(directory);
    return found;
}

// Points into the table so that `close_file` can free the slot through it; null for handles 0-4,
// 20 and up, and closed ones.
int* descriptor_of(uint16_t handle) {
    if (handle < FIRST_FILE_HANDLE || handle >= HANDLE_COUNT) return nullptr;
    int* descriptor = &host_descriptors[handle];
    return *descriptor >= 0 ? descriptor : nullptr;
}

}  // namespace

Result open_file(const char* name, uint8_t access_mode) {
    spend(profile::SERVICE_CALL_NS);
    // Only bits 2-0 are compared, so 40h passes as read-only while 02h is refused.
    if ((access_mode & 0x07) != ACCESS_READ_ONLY) return failure(ERROR_ACCESS_DENIED);
    const std::string_view plain(name);
    // Only plain names of the current directory: no drives, no directories.
    if (plain.empty() || plain.find_first_of("/\\:") != std::string_view::npos) {
        return failure(plain.empty() ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
    }
    // The lowest free handle is chosen before the host is touched, so a full table fails without
    // opening anything.
    uint16_t handle = FIRST_FILE_HANDLE;
    while (handle < HANDLE_COUNT && host_descriptors[handle] >= 0) ++handle;
    if (handle == HANDLE_COUNT) return failure(ERROR_TOO_MANY_OPEN_FILES);

    const std::optional<std::string> host_name = find_in_current_directory(name);
    if (!host_name) return failure(ERROR_FILE_NOT_FOUND);
    const int descriptor = ::open(host_name->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) return failure(error_for_errno(errno));
    struct stat info{};
    // Checks the descriptor, not the name, so the answer holds for the file actually opened.
    // Directories and devices end here.
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        return failure(ERROR_ACCESS_DENIED);
    }
    // Recorded only after every check has passed; a failed open leaves the slot free.
    host_descriptors[handle] = descriptor;
    return Result{false, handle};
}

Result read_file(uint16_t handle, void* destination, uint16_t count) {
    spend(profile::SERVICE_CALL_NS);
    int* descriptor = descriptor_of(handle);
    if (descriptor == nullptr) return failure(ERROR_INVALID_HANDLE);
    if (injected_read_error) {
        const uint16_t code = *injected_read_error;
        injected_read_error.reset();
        return failure(code);
    }
    size_t total = 0;
    auto* bytes = static_cast<unsigned char*>(destination);
    // The host may deliver fewer bytes than asked, so reading goes on until `count` is reached or
    // the file ends. An interrupted call is retried.
    while (total < count) {
        const ssize_t got = ::read(*descriptor, bytes + total, count - total);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return failure(ERROR_ACCESS_DENIED);
        if (got == 0) break;
        total += static_cast<size_t>(got);
    }
    // Charged for bytes delivered, not requested: asking for 512 with 100 left costs 100 bytes'
    // time.
    spend(profile::FILE_READ_NS_PER_BYTE * total);
    // The cast loses nothing, since `total` never exceeds the 16-bit `count`.
    return Result{false, static_cast<uint16_t>(total)};
}

Result close_file(uint16_t handle) {
    spend(profile::SERVICE_CALL_NS);
    int* descriptor = descriptor_of(handle);
    if (descriptor == nullptr) return failure(ERROR_INVALID_HANDLE);
    ::close(*descriptor);
    *descriptor = -1;
    return Result{false, 0};
}

SeekResult set_file_position(uint16_t handle, uint8_t method, int32_t distance) {
    spend(profile::SERVICE_CALL_NS);
    int* descriptor = descriptor_of(handle);
    if (descriptor == nullptr) return SeekResult{true, ERROR_INVALID_HANDLE, 0};
    // Only the start method treats the distance as unsigned: -1 becomes 4294967295 there, while
    // -16 from the end of a 100-byte file gives position 84.
    int whence = SEEK_SET;
    switch (method) {
        case SEEK_FROM_START: whence = SEEK_SET; break;
        case SEEK_FROM_CURRENT: whence = SEEK_CUR; break;
        case SEEK_FROM_END: whence = SEEK_END; break;
        default: return SeekResult{true, ERROR_INVALID_FUNCTION, 0};
    }
    // DOS takes the distance as an unsigned 32-bit position from the start.
    const off_t offset = whence == SEEK_SET ? static_cast<off_t>(static_cast<uint32_t>(distance))
                                            : static_cast<off_t>(distance);
    const off_t position = ::lseek(*descriptor, offset, whence);
    if (position < 0) return SeekResult{true, ERROR_INVALID_FUNCTION, 0};
    return SeekResult{false, 0, static_cast<uint32_t>(position)};
}

void fail_next_read(uint16_t error_code) { injected_read_error = error_code; }

// Closes what the program left open, so repeated resets leak no host descriptors, and drops an
// injected error nobody consumed.
void reset_dos() {
    for (int& descriptor : host_descriptors) {
        if (descriptor >= 0) ::close(descriptor);
        descriptor = -1;
    }
    injected_read_error.reset();
}

}  // namespace pc::dos
