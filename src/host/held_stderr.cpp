#include "host/held_stderr.h"

#include <unistd.h>

#include <cstdio>

namespace host {

bool with_held_stderr(HeldText what, const std::function<bool()>& start) {
    std::FILE* held = std::tmpfile();
    const int saved = held ? ::dup(STDERR_FILENO) : -1;
    if (saved < 0) {
        if (held) std::fclose(held);
        return start();
    }
    std::fflush(stderr);
    ::dup2(::fileno(held), STDERR_FILENO);
    const bool started = start();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    if (started && what == HeldText::pass_on_success) {
        std::rewind(held);
        char buffer[512];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, held)) > 0)
            std::fwrite(buffer, 1, got, stderr);
    }
    std::fclose(held);
    return started;
}

}  // namespace host
