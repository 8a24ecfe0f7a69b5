// SDL's video for the whole run: brought up at start, so that a missing
// display is known before the prompt, and shut down at the end.
#pragma once

#include <string>
#include <string_view>

namespace host {

class SdlVideo {
  public:
    // Starts SDL's video (SDL leaves the stop signals to us).
    SdlVideo();
    // Shuts every part of SDL down.
    ~SdlVideo();
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;

    bool started() const { return started_; }
    // Why it did not start (never empty).
    const std::string& error() const { return error_; }

  private:
    bool started_ = false;
    std::string error_;
};

// SDL's last error text, or `otherwise` where SDL set none: a message never
// ends in an empty reason.
std::string sdl_error_or(std::string_view otherwise);

}  // namespace host
