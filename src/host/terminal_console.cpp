#include "host/terminal_console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "host/cp437.h"
#include "host/key_decoder.h"
#include "host/stop_signals.h"
#include "host/terminal_modes.h"
#include "host/user_messages.h"

namespace host {
namespace {
// How long to wait for the rest of an escape sequence before taking a lone
// ESC as the Escape key.
constexpr int ESCAPE_SEQUENCE_WAIT_MS = 50;
constexpr char CLEAR_SCREEN[] = "\x1b[H\x1b[2J";
}  // namespace

TerminalConsole::TerminalConsole(int input_fd, int output_fd)
    : input_fd_(input_fd),
      output_fd_(output_fd),
      input_is_terminal_(::isatty(input_fd) == 1),
      output_is_terminal_(::isatty(output_fd) == 1) {}

TerminalConsole::~TerminalConsole() { restore_terminal(); }

void TerminalConsole::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(output_fd_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;  // a closed output loses the text, not the run
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

void TerminalConsole::write_text(std::string_view cp437) {
    const std::string text = cp437_to_utf8(cp437);
    write_all(text);
    if (output_is_terminal_) console_wrote(text);
}

void TerminalConsole::clear_text_screen() {
    if (!output_is_terminal_) return;
    write_all(CLEAR_SCREEN);
    console_wrote("\n");  // the cursor is home, at the start of a line
}

void TerminalConsole::enter_raw_mode() {
    if (raw_ || !input_is_terminal_) return;
    termios found{};
    if (::tcgetattr(input_fd_, &found) != 0) return;
    termios raw = found;
    // No echo, no line editing, no CR translation; signals stay on so that
    // Ctrl-C still ends the run.
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
    raw.c_iflag &= static_cast<tcflag_t>(~(ICRNL | INLCR | IXON));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    raw_ = enter_raw_terminal(input_fd_, found, raw);
}

void TerminalConsole::restore_terminal() {
    if (!raw_) return;
    restore_found_terminal();
    raw_ = false;
}

// Reads what stdin has; with wait false, gives up after a short pause. The
// wait also wakes for a stop signal, even one that lands just before it.
bool TerminalConsole::read_more(bool wait) {
    for (;;) {
        stop_if_signalled();
        pollfd ready[2] = {{input_fd_, POLLIN, 0}, {stop_signal_wake_fd(), POLLIN, 0}};
        const int count =
            ::poll(ready, ready[1].fd >= 0 ? 2 : 1, wait ? -1 : ESCAPE_SEQUENCE_WAIT_MS);
        if (count < 0 && errno == EINTR) continue;
        if (count == 0 || (count < 0 && !wait)) return false;
        if (count > 0 && ready[0].revents == 0) continue;  // a stop signal: seen at the top
        char buffer[64];
        // Piped input is taken byte by byte, so that nothing past the key
        // that ends the prompt is consumed.
        const size_t wanted = input_is_terminal_ ? sizeof buffer : 1;
        const ssize_t got = ::read(input_fd_, buffer, wanted);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            input_ended_ = true;
            return false;
        }
        pending_.append(buffer, static_cast<size_t>(got));
        return true;
    }
}

std::optional<pc::KeyStroke> TerminalConsole::wait_key() {
    enter_raw_mode();
    for (;;) {
        if (pending_.empty() && (input_ended_ || !read_more(true))) return std::nullopt;
        std::optional<DecodedKey> decoded = decode_key(pending_, input_ended_);
        while (!decoded && read_more(false)) decoded = decode_key(pending_, input_ended_);
        if (!decoded) decoded = decode_key(pending_, true);
        pending_.erase(0, decoded->bytes_used);
        const pc::KeyStroke key = decoded->key;
        if (key.character != 0 || key.scan_code != 0) return key;
    }
}

}  // namespace host
