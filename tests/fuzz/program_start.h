// What both fuzz targets share: a scratch directory that is the current
// directory while an input runs, a scripted PC powered on anew for each
// input, and the system's globals put back to their program-start values in
// between.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzing {

// For one input: the scratch directory (made on first use, removed at exit)
// is the current directory from construction to destruction, so that the
// fuzzer's own relative paths keep working between inputs.
class InScratchDirectory {
  public:
    InScratchDirectory();
    ~InScratchDirectory();
    InScratchDirectory(const InScratchDirectory&) = delete;
    InScratchDirectory& operator=(const InScratchDirectory&) = delete;

  private:
    int previous_directory_;
};

// Writes the bytes as the named file in the current directory.
void write_input_file(const char* name, const uint8_t* data, size_t size);

// Powers the scripted PC on and puts every global of the player and the
// shell back to its program-start value, so that each input runs as the
// first one of a fresh process would.
void start_fresh_program();

}  // namespace fuzzing
