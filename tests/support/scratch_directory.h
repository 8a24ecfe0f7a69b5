// A fresh empty directory that is the current directory for one test, so that
// DOS finds (or misses) the files the test puts there.
#pragma once

#include <filesystem>
#include <string_view>

namespace testing_host {

class ScratchDirectory {
public:
    ScratchDirectory();
    ~ScratchDirectory();
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    void write_file(const std::filesystem::path& name, std::string_view bytes) const;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

}  // namespace testing_host
