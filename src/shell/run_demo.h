// The program's entry and its one fixed sequence.
#pragma once

namespace shell {

// The module's file name, looked up in the current directory.
extern const char MODULE_FILE_NAME[];

// Called by `main` once the PC is up; never returns: every road out ends in
// DOS function 4Ch.
[[noreturn]] void run_demo();

}  // namespace shell
