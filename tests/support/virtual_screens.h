// Screens of a test's own, with the pixels they show read back: a virtual X
// display (Xvfb), and a Wayland compositor shown in one (weston on its X11
// backend: its headless backend has no seat, on which SDL 2.26 fails). Where
// the programs are missing or cannot start, started() is false and the test
// skips.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testing_host {

class VirtualXDisplay {
  public:
    static constexpr int WIDTH = 1024;
    static constexpr int HEIGHT = 768;

    VirtualXDisplay();
    ~VirtualXDisplay();
    VirtualXDisplay(const VirtualXDisplay&) = delete;
    VirtualXDisplay& operator=(const VirtualXDisplay&) = delete;

    bool started() const { return connection_ != nullptr; }
    // Its name, as DISPLAY takes it (":N").
    const std::string& name() const { return name_; }
    // The whole screen as 0xRRGGBB, WIDTH x HEIGHT, rows from the top (the
    // pointer is not in it); empty if it cannot be read.
    std::vector<uint32_t> screen() const;
    // Puts the pointer at (x, y) of the screen.
    void move_pointer(int x, int y) const;
    // The connection, for tests that ask the server more (an Xlib Display*).
    void* connection() const { return connection_; }
    // The top-level window titled `title` (an Xlib Window), waiting up to 20
    // seconds for it to appear; 0 if it did not.
    unsigned long find_window(const char* title) const;

  private:
    void start();

    pid_t pid_ = -1;
    std::string name_;
    void* connection_ = nullptr;
};

class NestedCompositor {
  public:
    // Its output fills the X display. The desktop is black, without a panel:
    // only client windows (and the pointer over them) show anything.
    NestedCompositor();
    ~NestedCompositor();
    NestedCompositor(const NestedCompositor&) = delete;
    NestedCompositor& operator=(const NestedCompositor&) = delete;

    bool started() const { return compositor_pid_ > 0; }
    // Why it did not start.
    const std::string& failure() const { return failure_; }
    // What its clients need to reach it.
    const std::string& runtime_dir() const { return runtime_dir_; }
    const std::string& socket_name() const { return socket_name_; }
    // Points this process's SDL at it, and only at it.
    void make_sdl_use_it() const;
    const VirtualXDisplay& x_display() const { return x_display_; }
    // Ends the compositor at once, as a crash would (SIGKILL).
    void kill_compositor();

  private:
    VirtualXDisplay x_display_;
    std::string runtime_dir_;
    std::string socket_name_ = "kelvora-test";
    pid_t compositor_pid_ = -1;
    std::string failure_;
};

}  // namespace testing_host
