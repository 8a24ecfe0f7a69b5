// kelvora's own messages to the user: one line each on stderr, starting on a
// line of its own even when the console's text (the prompt) left the cursor
// mid-line on the same terminal.
#pragma once

#include <string_view>

namespace host {

// Writes `line` and a newline to stderr (the real one, also while a library's
// noise is held back), a newline first if needed.
void tell_user(std::string_view line);

// The console wrote text to the terminal: whether it ended a line.
void console_wrote(std::string_view text);

}  // namespace host
