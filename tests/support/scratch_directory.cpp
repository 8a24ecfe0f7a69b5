/*
 * Creates a uniquely named temporary directory and makes it the current one, then goes back and
 * deletes it on destruction. The current directory belongs to the whole process, so overlapping
 * objects must be destroyed in reverse order.
 */
#include "support/scratch_directory.h"

#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <string>

namespace testing_host {

ScratchDirectory::ScratchDirectory() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "kelvora-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so `pattern` then holds the real name.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
    std::filesystem::current_path(path_);
}

ScratchDirectory::~ScratchDirectory() {
    // With an error code these calls report failure without throwing, as a destructor needs.
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
}

void ScratchDirectory::write_file(const std::filesystem::path& name, std::string_view bytes) const {
    std::ofstream file(path_ / name, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace testing_host
