// SDL's video for the whole run: brought up at start, so that a missing
// display is known before the prompt, and shut down at the end.
#pragma once

#include <string>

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
    // Why it did not start.
    const std::string& error() const { return error_; }

  private:
    bool started_ = false;
    std::string error_;
};

}  // namespace host
