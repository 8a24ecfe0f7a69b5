// A function run in a child process of its own, to see how the process ends
// and what it wrote to stderr.
#pragma once

#include <functional>
#include <string>

namespace testing_host {

struct ChildEnding {
    int status = 0;      // as waitpid gives it
    std::string stderr;  // everything that reached the child's stderr
};

// Runs `body` in a forked child whose stderr is a pipe, ending it with status
// 0 if `body` returns; reads the pipe to its end and waits for the child.
ChildEnding run_in_child(const std::function<void()>& body);

}  // namespace testing_host
