// The terminal as the DOS console: text to stdout as UTF-8, keys from stdin
// (raw from the first awaited key to the end of the run when stdin is a
// terminal).
#pragma once

#include <string>

#include "pc/host_interfaces.h"

namespace host {

class TerminalConsole final : public pc::Console {
  public:
    TerminalConsole(int input_fd, int output_fd);
    ~TerminalConsole() override;
    TerminalConsole(const TerminalConsole&) = delete;
    TerminalConsole& operator=(const TerminalConsole&) = delete;

    void write_text(std::string_view cp437) override;
    void clear_text_screen() override;
    std::optional<pc::KeyStroke> wait_key() override;

    // Puts the terminal back as it was found; safe to call more than once.
    void restore_terminal();

  private:
    void enter_raw_mode();
    void write_all(std::string_view bytes);
    bool read_more(bool wait);

    int input_fd_;
    int output_fd_;
    bool input_is_terminal_;
    bool output_is_terminal_;
    bool raw_ = false;
    bool input_ended_ = false;
    std::string pending_;  // bytes read but not yet decoded
};

}  // namespace host
