/*
 * Runs a function in a forked copy of the process, so that a fatal ending can be examined while
 * the caller goes on.
 */
#include "support/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace testing_host {

ChildEnding run_in_child(const std::function<void()>& body) {
    int error_pipe[2];
    if (::pipe(error_pipe) != 0) throw std::runtime_error("pipe");
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(error_pipe[0]);
        ::dup2(error_pipe[1], STDERR_FILENO);
        ::close(error_pipe[1]);
        body();
        ::_exit(0);
    }
    ::close(error_pipe[1]);
    // Reading comes before waitpid because a child that fills the pipe blocks until it is read.
    ChildEnding ending;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(error_pipe[0], buffer, sizeof buffer)) > 0)
        ending.stderr.append(buffer, static_cast<size_t>(got));
    ::close(error_pipe[0]);
    ::waitpid(child, &ending.status, 0);
    return ending;
}

}  // namespace testing_host
