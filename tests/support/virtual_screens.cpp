/*
 * Starts display servers as child processes for tests: Xvfb, and a weston compositor that shows
 * its output in a window on an X display. Each start waits for a sign from the server itself, a
 * display number on a pipe or a socket file. Failure is not thrown but left in the object, as a
 * null connection_ or a text in failure_. The destructors end the processes that were started.
 */
#include "support/virtual_screens.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

// Last: Xlib defines macros (None, Bool, Status) that other headers use as names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testing_host {
namespace {

using namespace std::chrono_literals;

constexpr auto START_LIMIT = 15s;
constexpr int START_ATTEMPTS = 3;
constexpr auto WINDOW_LIMIT = 20s;

Display* x_connection(void* connection) { return static_cast<Display*>(connection); }

// The guard matters because kill with 0 or -1 would signal a whole group or nearly every process.
// Returns once the process has been reaped.
void end_process(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace

VirtualXDisplay::VirtualXDisplay() {
    // Another server starting at the same moment can take the display
    // number this one chose; it then ends, and the next try finds another.
    for (int attempt = 0; attempt < START_ATTEMPTS && !connection_; ++attempt) start();
}

// One attempt. On failure after the fork it resets pid_ and name_ and leaves connection_ null, so
// the constructor can call it again.
void VirtualXDisplay::start() {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::close(ready[0]);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        // The pipe's write end stays open across exec, so its number can be passed as text.
        const std::string fd = std::to_string(ready[1]);
        const std::string screen = std::to_string(WIDTH) + "x" + std::to_string(HEIGHT) + "x24";
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                 "-nolisten", "tcp", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    char number[16] = {};
    // Blocks until the server writes its display number, or until the pipe closes because the
    // server ended. The latter needs the parent's own write end closed first.
    const ssize_t got = pid_ > 0 ? ::read(ready[0], number, sizeof number - 1) : 0;
    ::close(ready[0]);
    // The final newline is left out: "99\n" has got = 3 and gives ":99".
    if (got > 0)
        name_ = ":" + std::string(number, static_cast<size_t>(got) - (number[got - 1] == '\n'));
    if (!name_.empty()) connection_ = XOpenDisplay(name_.c_str());
    if (!connection_) {
        end_process(pid_);
        pid_ = -1;
        name_.clear();
    }
}

VirtualXDisplay::~VirtualXDisplay() {
    // The connection is closed while the server still runs; on a lost connection Xlib's default
    // handler would end the test process.
    if (connection_) XCloseDisplay(x_connection(connection_));
    end_process(pid_);
}

// One value per pixel, row by row, with (x, y) at y * WIDTH + x. Empty if there is no connection
// or the image could not be fetched.
std::vector<uint32_t> VirtualXDisplay::screen() const {
    std::vector<uint32_t> pixels;
    if (!connection_) return pixels;
    Display* display = x_connection(connection_);
    XImage* image =
        XGetImage(display, DefaultRootWindow(display), 0, 0, WIDTH, HEIGHT, AllPlanes, ZPixmap);
    if (!image) return pixels;
    pixels.resize(size_t{WIDTH} * HEIGHT);
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x)
            pixels[size_t(y) * WIDTH + size_t(x)] = XGetPixel(image, x, y) & 0xffffff;
    }
    XDestroyImage(image);
    return pixels;
}

void VirtualXDisplay::move_pointer(int x, int y) const {
    if (!connection_) return;
    Display* display = x_connection(connection_);
    // The target is the root window, so x and y are screen coordinates. XSync waits until the
    // server has handled the request, so the pointer has moved on return.
    XWarpPointer(display, 0, DefaultRootWindow(display), 0, 0, 0, 0, x, y);
    XSync(display, False);
}

// Polls the direct children of the root window for an exact title match, since a program may take
// a while to open its window. Returns 0 without a connection or when WINDOW_LIMIT has passed.
unsigned long VirtualXDisplay::find_window(const char* title) const {
    if (!connection_) return 0;
    Display* display = x_connection(connection_);
    const auto deadline = std::chrono::steady_clock::now() + WINDOW_LIMIT;
    while (std::chrono::steady_clock::now() < deadline) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count && !found; ++i) {
                char* name = nullptr;
                if (XFetchName(display, children[i], &name) && name) {
                    if (std::strcmp(name, title) == 0) found = children[i];
                    XFree(name);
                }
            }
            // The server's answer is allocated anew on each pass, so the list is freed here and
            // each name above.
            if (children) XFree(children);
        }
        if (found) return found;
        std::this_thread::sleep_for(50ms);
    }
    return 0;
}

NestedCompositor::NestedCompositor() {
    if (!x_display_.started()) {
        failure_ = "Xvfb cannot start here";
        return;
    }
    std::string pattern =
        (std::filesystem::temp_directory_path() / "kelvora-compositor-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        failure_ = "no runtime folder";
        return;
    }
    // Set only after the folder exists, so the destructor removes nothing when mkdtemp failed.
    runtime_dir_ = pattern;
    ::chmod(runtime_dir_.c_str(), 0700);
    const std::string config = runtime_dir_ + "/weston.ini";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // weston is started.
    std::ofstream(config) << "[core]\nidle-time=0\n\n"
                          << "[shell]\nbackground-color=0xff000000\npanel-position=none\n"
                          << "locking=false\n";
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Weston's messages go to a file so that the failure text can quote them.
        const int log = ::open((runtime_dir_ + "/weston.log").c_str(), O_WRONLY | O_CREAT, 0600);
        ::dup2(log, STDOUT_FILENO);
        ::dup2(log, STDERR_FILENO);
        ::setenv("DISPLAY", x_display_.name().c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime_dir_.c_str(), 1);
        ::unsetenv("WAYLAND_DISPLAY");
        const std::string config_option = "--config=" + config;
        const std::string socket_option = "--socket=" + socket_name_;
        const std::string width = "--width=" + std::to_string(VirtualXDisplay::WIDTH);
        const std::string height = "--height=" + std::to_string(VirtualXDisplay::HEIGHT);
        ::execlp("weston", "weston", config_option.c_str(), "--backend=x11-backend.so",
                 "--use-pixman", socket_option.c_str(), width.c_str(), height.c_str(),
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid < 0) {
        failure_ = "no process for weston";
        return;
    }
    compositor_pid_ = pid;
    const std::filesystem::path socket = std::filesystem::path(runtime_dir_) / socket_name_;
    const auto deadline = std::chrono::steady_clock::now() + START_LIMIT;
    // The socket's appearance is the sign that clients can connect. The loop gives up when the
    // time is over or weston has already ended.
    while (!std::filesystem::exists(socket)) {
        if (std::chrono::steady_clock::now() > deadline ||
            ::waitpid(compositor_pid_, nullptr, WNOHANG) == compositor_pid_) {
            ::kill(compositor_pid_, SIGKILL);
            ::waitpid(compositor_pid_, nullptr, 0);
            // Keeps the destructor and kill_compositor from signalling this id again.
            compositor_pid_ = -1;
            std::ifstream log(runtime_dir_ + "/weston.log");
            // Each line overwrites failure_, which leaves the log's last line for the message.
            std::string line;
            while (std::getline(log, line)) failure_ = line;
            failure_ = "weston cannot start here (" + failure_ + ")";
            return;
        }
        std::this_thread::sleep_for(20ms);
    }
}

NestedCompositor::~NestedCompositor() {
    // The compositor goes first, so it no longer uses the folder when that is removed.
    end_process(compositor_pid_);
    if (!runtime_dir_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(runtime_dir_, ignored);
    }
}

// Changes the environment of the calling process, so it must run before SDL chooses its video
// driver. Nothing here restores the old values.
void NestedCompositor::make_sdl_use_it() const {
    ::unsetenv("DISPLAY");
    ::setenv("XDG_RUNTIME_DIR", runtime_dir_.c_str(), 1);
    ::setenv("WAYLAND_DISPLAY", socket_name_.c_str(), 1);
    ::setenv("SDL_VIDEODRIVER", "wayland", 1);
}

// SIGKILL leaves weston no chance to say goodbye, so its clients see the connection break. After
// the wait it is surely gone, and a second call does nothing.
void NestedCompositor::kill_compositor() {
    if (compositor_pid_ <= 0) return;
    ::kill(compositor_pid_, SIGKILL);
    ::waitpid(compositor_pid_, nullptr, 0);
    compositor_pid_ = -1;
}

}  // namespace testing_host
