#include "host/user_messages.h"

#include <unistd.h>

#include <string>

#include "host/held_stderr.h"

namespace host {
namespace {

bool console_mid_line = false;

}  // namespace

void console_wrote(std::string_view text) {
    if (!text.empty()) console_mid_line = text.back() != '\n';
}

void tell_user(std::string_view line) {
    // The real stderr even while a library's noise is held back.
    const int fd = terminal_stderr_fd();
    std::string text;
    // Only when both go to a terminal is the console's line the one stderr
    // would continue.
    if (console_mid_line && ::isatty(STDOUT_FILENO) == 1 && ::isatty(fd) == 1) text += '\n';
    text += line;
    text += '\n';
    std::string_view rest = text;
    while (!rest.empty()) {
        const ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written <= 0) return;
        rest.remove_prefix(static_cast<size_t>(written));
    }
    console_mid_line = false;
}

}  // namespace host
