#include "host/stop_signals.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <initializer_list>

#include "host/held_stderr.h"
#include "host/terminal_modes.h"
#include "pc/host_interfaces.h"

namespace host {
namespace {

constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGQUIT, SIGHUP};
constexpr int FATAL_SIGNALS[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGPIPE};
constexpr int MAX_SIGNAL = 32;

// Written once, before the handlers that read them are installed.
pthread_t main_thread{};
int wake_read_fd = -1;
int wake_write_fd = -1;
struct sigaction before_ours[MAX_SIGNAL] {};

std::atomic<int> received_signal{0};
std::atomic<uint32_t> continued_count{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free);

// A signal sent to the process lands on any thread that does not block it;
// the main thread is the one that acts on it.
bool passed_to_main_thread(int signal_number) {
    if (pthread_equal(pthread_self(), main_thread)) return false;
    pthread_kill(main_thread, signal_number);
    return true;
}

void install(int signal_number, void (*handler)(int), const sigset_t& also_blocked) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = also_blocked;
    action.sa_flags = 0;
    sigaction(signal_number, &action, nullptr);
}

sigset_t signal_set(std::initializer_list<int> signal_numbers) {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal_number : signal_numbers) sigaddset(&set, signal_number);
    return set;
}

void note_signal(int signal_number) {
    if (passed_to_main_thread(signal_number)) return;
    const int saved_errno = errno;
    received_signal.store(signal_number);
    const char wake = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_write_fd, &wake, 1);
    errno = saved_errno;
}

// Ctrl-Z: the terminal as it was found, then the stop itself, by the default
// action, so that the shell sees an ordinary stopped job. SIGCONT stays
// blocked meanwhile: its handler runs once this one is done.
void stop_with_terminal_restored(int signal_number) {
    if (passed_to_main_thread(signal_number)) return;
    const int saved_errno = errno;
    suspend_raw_terminal();
    // Continued already (fg came before the stop took effect): stopping now
    // would lose that SIGCONT and leave the run stopped for good.
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGCONT) != 1) {
        const sigset_t stop_only = signal_set({SIGTSTP});
        install(SIGTSTP, SIG_DFL, stop_only);
        pthread_sigmask(SIG_UNBLOCK, &stop_only, nullptr);
        std::raise(SIGTSTP);
        // Continued: the handler is ours again.
        pthread_sigmask(SIG_BLOCK, &stop_only, nullptr);
        install(SIGTSTP, stop_with_terminal_restored, signal_set({SIGCONT}));
    }
    errno = saved_errno;
}

void continue_run(int signal_number) {
    if (passed_to_main_thread(signal_number)) return;
    const int saved_errno = errno;
    resume_raw_terminal();
    continued_count.fetch_add(1);
    errno = saved_errno;
}

// The terminal and stderr back, then the end by the same signal through the
// handler that was there before ours: a signal sent by someone is sent again,
// a fault happens again when the handler returns.
void end_by_fatal_signal(int signal_number, siginfo_t* info, void*) {
    restore_found_terminal();
    put_back_held_stderr();
    sigaction(signal_number, &before_ours[signal_number], nullptr);
    if (info == nullptr || info->si_code <= 0 || signal_number == SIGPIPE ||
        signal_number == SIGABRT) {
        std::raise(signal_number);
    }
}

// Room for the fatal handlers when the fault is the main thread's stack
// running out; kept if a sanitizer set one up already.
void give_main_thread_a_signal_stack() {
    static char room[64 * 1024];
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) return;
    stack_t ours{};
    ours.ss_sp = room;
    ours.ss_size = sizeof room;
    sigaltstack(&ours, nullptr);
}

void install_fatal(int signal_number) {
    struct sigaction found {};
    sigaction(signal_number, nullptr, &found);
    if ((found.sa_flags & SA_SIGINFO) == 0 && found.sa_handler == SIG_IGN) return;
    if ((found.sa_flags & SA_SIGINFO) != 0 && found.sa_sigaction == end_by_fatal_signal) return;
    before_ours[signal_number] = found;
    struct sigaction action {};
    action.sa_sigaction = end_by_fatal_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigaction(signal_number, &action, nullptr);
}

}  // namespace

void install_stop_signal_handlers() {
    main_thread = pthread_self();
    if (wake_read_fd < 0) {
        int wake[2];
        if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) == 0) {
            wake_read_fd = wake[0];
            wake_write_fd = wake[1];
        }
    }
    const sigset_t none = signal_set({});
    for (const int signal_number : ENDING_SIGNALS) install(signal_number, note_signal, none);
    install(SIGTSTP, stop_with_terminal_restored, signal_set({SIGCONT}));
    install(SIGCONT, continue_run, signal_set({SIGTSTP}));
    give_main_thread_a_signal_stack();
    for (const int signal_number : FATAL_SIGNALS) install_fatal(signal_number);
    static bool exit_hook_installed = false;
    if (!exit_hook_installed) std::atexit(restore_found_terminal);
    exit_hook_installed = true;
}

int pending_stop_signal() { return received_signal.load(); }

void stop_if_signalled() {
    if (const int signal_number = received_signal.load())
        throw pc::HostStop{128 + signal_number, ""};
    resume_raw_terminal();
}

int stop_signal_wake_fd() { return wake_read_fd; }

uint32_t times_continued() { return continued_count.load(); }

JobSignalsKeptFromNewThreads::JobSignalsKeptFromNewThreads() {
    const sigset_t job_control = signal_set({SIGTSTP, SIGCONT});
    pthread_sigmask(SIG_BLOCK, &job_control, &before_);
}

JobSignalsKeptFromNewThreads::~JobSignalsKeptFromNewThreads() {
    pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

}  // namespace host
