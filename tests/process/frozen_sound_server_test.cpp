// kelvora on a terminal with its sound on a private sound server that stops
// (SIGSTOP) before or after the first sound: the run goes on silent with one
// line, and SIGTERM still ends it at once with the terminal as it was found.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/kelvora_on_a_terminal.h"
#include "support/module_builder.h"
#include "support/scratch_directory.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The end of the prompt's text; once it has appeared, the tests can type their answer.
const std::string PROMPT_END = "5: 250h\n\n?";
// The logo fades in for about a second, then the music starts.
constexpr auto INTO_THE_MUSIC = 3s;
constexpr auto SERVER_START_LIMIT = 10s;
// Going silent: the device's deadline or stall limit (two seconds at most)
// and some room for a loaded machine.
constexpr auto SILENT_LIMIT = 8s;
// SIGTERM ends the run at once; the limit only keeps a hang from lasting.
constexpr auto END_LIMIT = 5s;

// Tries the folders of PATH from first to last and returns the full path of the first match, or an
// empty string if there is none. With "/a:/b" the first pass takes "/a" and leaves "/b"; the
// second finds no colon, takes "/b" and leaves nothing, which ends the loop.
std::string found_program(const char* name) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        const size_t colon = rest.find(':');
        const std::string folder = rest.substr(0, colon);
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
        const std::string candidate = folder + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// Starts a program in a session of its own and returns its pid without waiting for it. execv does
// not search PATH, so the first argument must be a full path such as found_program gives. A
// program that cannot be executed shows up only as a child that exits with 127.
pid_t start_program(const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment, const std::string& log) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        // Appending lets several servers share one log without overwriting each other's lines.
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        // putenv keeps the pointer it is given, hence the copy. The settings are added to the
        // inherited environment, replacing variables of the same name.
        for (const std::string& setting : environment) ::putenv(::strdup(setting.c_str()));
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        // execv finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

// Tells whether something listens on the socket. The kernel can queue a connection before the
// server accepts it, so success does not prove that the server answers.
bool connects(const std::string& socket_path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and one byte is held back, so the path stays terminated. A path that
    // is too long would be cut and name a different socket.
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// A sound server of the test's own, reached through its pulse socket only:
// PulseAudio where it is installed, else PipeWire with its pulse server and
// session manager on a session bus of their own.
class PrivateSoundServer {
  public:
    // Starts the server and returns once its socket takes connections. Failure is not thrown but
    // kept as text in why_not_, so callers must ask started() before using the server.
    explicit PrivateSoundServer(const std::filesystem::path& folder) : folder_(folder) {
        std::filesystem::create_directories(folder_ / "run");
        // A runtime directory is expected to be accessible to its owner alone.
        std::filesystem::permissions(folder_ / "run", std::filesystem::perms::owner_all);
        std::filesystem::create_directories(folder_ / "home");
        const std::string run = (folder_ / "run").string();
        const std::string log = (folder_ / "server.log").string();
        // These settings must be ready before any program starts; they keep the server's sockets,
        // state and configuration inside the test's folder, apart from the user's own sound
        // server.
        environment_ = {"XDG_RUNTIME_DIR=" + run, "HOME=" + (folder_ / "home").string(),
                        "XDG_CONFIG_HOME=" + (folder_ / "home").string(),
                        "PULSE_RUNTIME_PATH=" + run, "PULSE_STATE_PATH=" + run};
        if (const std::string pulseaudio = found_program("pulseaudio"); !pulseaudio.empty()) {
            socket_ = run + "/native";
            frozen_pid_ = start_program(
                {pulseaudio, "-n", "--daemonize=no", "--exit-idle-time=-1", "--system=false",
                 "--use-pid-file=false", "--disallow-exit", "--log-level=error", "-L",
                 "module-native-protocol-unix socket=" + socket_ + " auth-anonymous=1", "-L",
                 "module-null-sink sink_name=silent rate=44100 channels=2"},
                environment_, log);
            pids_.push_back(frozen_pid_);
            kind_ = "PulseAudio";
        } else if (start_pipewire(run, log)) {
            kind_ = "PipeWire";
        } else {
            // Nothing is running at this point, since start_pipewire checks for all its programs
            // before it starts the first; the destructor then has nothing to end.
            why_not_ = "neither PulseAudio nor PipeWire with its pulse server is installed";
            return;
        }
        const auto deadline = Clock::now() + SERVER_START_LIMIT;
        while (!connects(socket_)) {
            if (Clock::now() > deadline) {
                // The processes already started stay in pids_, so the destructor still ends them
                // after a failed start.
                why_not_ = kind_ + " did not start: " + log_text(log);
                return;
            }
            std::this_thread::sleep_for(50ms);
        }
        // PipeWire's pulse server takes clients before the graph has a sink.
        if (kind_ == "PipeWire") std::this_thread::sleep_for(2s);
    }

    ~PrivateSoundServer() {
        // Ends the processes in reverse order of starting, so clients go before what they depend
        // on. A stopped process would not act on SIGTERM until continued, hence SIGCONT first. One
        // already killed by end() is still an unreaped child, so its pid cannot have passed to
        // another process.
        for (auto pid = pids_.rbegin(); pid != pids_.rend(); ++pid) {
            ::kill(*pid, SIGCONT);
            ::kill(*pid, SIGTERM);
            ::waitpid(*pid, nullptr, 0);
        }
        // The check is essential: kill with -1 would signal every process the user may signal. The
        // bus put itself in the background and is no child of the test, so it cannot be waited
        // for.
        if (bus_pid_ > 0) ::kill(bus_pid_, SIGTERM);
    }

    bool started() const { return why_not_.empty(); }
    const std::string& why_not() const { return why_not_; }
    const std::string& socket() const { return socket_; }
    // Stops the process that answers the pulse protocol, or ends it.
    void freeze() const { ::kill(frozen_pid_, SIGSTOP); }
    // SIGKILL gives the server no chance to say goodbye to its clients. The destructor reaps it
    // later.
    void end() const { ::kill(frozen_pid_, SIGKILL); }

  private:
    // Returns false, with nothing started, unless all four programs are found. Otherwise it starts
    // the bus, PipeWire, the session manager and the pulse server in that order; true means
    // launched, and the constructor then waits for the socket.
    bool start_pipewire(const std::string& run, const std::string& log) {
        const std::string pipewire = found_program("pipewire");
        const std::string pulse = found_program("pipewire-pulse");
        const std::string session_manager = found_program("wireplumber");
        const std::string bus = found_program("dbus-daemon");
        if (pipewire.empty() || pulse.empty() || session_manager.empty() || bus.empty())
            return false;
        const std::string bus_address = "unix:path=" + run + "/bus";
        const std::string pid_file = run + "/bus.pid";
        // The bus prints its pid on descriptor 1, and start_program sends that to the file given
        // as log, here pid_file. The process started here exits once the bus is in the background,
        // so waiting for it is short.
        const pid_t bus_starter =
            start_program({bus, "--session", "--fork", "--address=" + bus_address, "--print-pid=1"},
                          {}, pid_file);
        ::waitpid(bus_starter, nullptr, 0);
        bus_pid_ = read_pid(pid_file);
        // Added before the next three starts, because each child takes the settings as they are
        // when it is forked.
        environment_.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_address);
        pids_.push_back(start_program({pipewire}, environment_, log));
        std::this_thread::sleep_for(500ms);
        pids_.push_back(start_program({session_manager}, environment_, log));
        // Only the pulse server is frozen or killed later; PipeWire and the session manager keep
        // running behind it.
        frozen_pid_ = start_program({pulse}, environment_, log);
        pids_.push_back(frozen_pid_);
        // Its pulse socket goes where PULSE_RUNTIME_PATH says.
        socket_ = run + "/native";
        return true;
    }

    static std::string log_text(const std::string& file) {
        std::string text;
        if (std::FILE* in = std::fopen(file.c_str(), "r")) {
            char buffer[512];
            size_t got = 0;
            while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, got);
            std::fclose(in);
        }
        return text;
    }

    // The file may not yet hold a complete number, so it is read up to 100 times, 20 ms apart,
    // about two seconds in all. The result is -1 if no positive pid turns up.
    static pid_t read_pid(const std::string& file) {
        for (int tries = 0; tries < 100; ++tries) {
            std::FILE* in = std::fopen(file.c_str(), "r");
            long pid = 0;
            const bool read = in && std::fscanf(in, "%ld", &pid) == 1;
            if (in) std::fclose(in);
            if (read && pid > 0) return static_cast<pid_t>(pid);
            std::this_thread::sleep_for(20ms);
        }
        return -1;
    }

    std::filesystem::path folder_;
    std::vector<std::string> environment_;
    // In order of starting, which the destructor relies on.
    std::vector<pid_t> pids_;
    // Stays -1 until a server is launched, and kill would take that as every process, so freeze()
    // and end() may be called only after started() has returned true.
    pid_t frozen_pid_ = -1;
    pid_t bus_pid_ = -1;
    std::string socket_;
    std::string kind_;
    std::string why_not_;
};

TEST(FrozenSoundServer, TheRunGoesOnSilentWithOneLineAndEndsAtOnceWithTheTerminalAsFound) {
    enum class Happening { frozen_before_the_first_sound, frozen_during_the_music, ended };
    struct Case {
        const char* name;
        Happening happening;
        const char* way_out;  // typed on the terminal; empty: SIGTERM
        // By the shell's convention 128 plus the signal number: 143 for SIGTERM (15) and 130 for
        // SIGINT (2).
        int exit_status;
        std::string line;
    };
    const Case cases[] = {
        {"frozen before the first sound, SIGTERM", Happening::frozen_before_the_first_sound, "",
         143, "kelvora: the sound server did not answer; going on without sound\n"},
        {"frozen during the music, SIGTERM", Happening::frozen_during_the_music, "", 143,
         "kelvora: the sound server stopped answering; going on without sound\n"},
        {"frozen during the music, Ctrl-C", Happening::frozen_during_the_music, "\x03", 130,
         "kelvora: the sound server stopped answering; going on without sound\n"},
        {"ended during the music, SIGTERM", Happening::ended, "", 143,
         "kelvora: the sound server went away; going on without sound\n"},
    };
    testing_host::ScratchDirectory directory;
    testing_host::ModuleBuilder module;
    module.song({0}, 1).sample(1, testing_host::words(100));
    module.write(directory);
    directory.write_file("KELVORA.DAT", "");
    // Each case gets a folder of its own, s0, s1 and so on, so it cannot connect to a socket left
    // by the server before it.
    int server_number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Short: the server's socket path must fit a socket address.
        PrivateSoundServer server(directory.path() / ("s" + std::to_string(server_number++)));
        if (!server.started()) GTEST_SKIP() << server.why_not();
        // Its sound on the server through SDL's PulseAudio driver.
        testing_host::KelvoraStart start;
        start.pulse_server = server.socket();
        // Declared after the server and so destroyed before it, even when an ASSERT leaves the
        // test early.
        testing_host::Kelvora kelvora(directory.path(), start);
        ASSERT_TRUE(kelvora.wait_for_output(PROMPT_END, 20s)) << kelvora.terminal_text();
        // Frozen while kelvora still waits at its prompt, so the sound is first needed when nobody
        // answers.
        if (c.happening == Happening::frozen_before_the_first_sound) server.freeze();
        kelvora.type("5");
        if (c.happening != Happening::frozen_before_the_first_sound) {
            ASSERT_TRUE(kelvora.keeps_running_for(INTO_THE_MUSIC)) << kelvora.error_output();
            // Nothing may have been reported yet, otherwise the line awaited below could not be
            // put down to the server's stopping.
            EXPECT_EQ(kelvora.error_output(), "");
            if (c.happening == Happening::ended) {
                server.end();
            } else {
                server.freeze();
            }
        }
        ASSERT_TRUE(kelvora.wait_for_error_output(c.line, SILENT_LIMIT)) << kelvora.error_output();
        // Silent, at the music's pace: still running a while later.
        EXPECT_TRUE(kelvora.keeps_running_for(1s));
        if (*c.way_out) {
            kelvora.type(c.way_out);
        } else {
            kelvora.signal(SIGTERM);
        }
        ASSERT_TRUE(kelvora.wait_for_end(END_LIMIT)) << "the run did not end";
        EXPECT_EQ(kelvora.exit_status(), c.exit_status);
        // The earlier wait showed that the line had appeared; comparing the whole output at the
        // end also catches a repeated line or a further message on the way out.
        EXPECT_EQ(kelvora.error_output(), c.line);
        EXPECT_TRUE(kelvora.terminal_settings_restored());
    }
}

}  // namespace
