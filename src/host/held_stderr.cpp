#include "host/held_stderr.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "host/stop_signals.h"

// Provided by a sanitizer's runtime when the program is built with one.
extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));

namespace host {
namespace {

// The real stderr while held, and the file that stands in for it; -1 when
// nothing is held. A fatal handler on any thread may read them.
std::atomic<int> real_stderr{-1};
std::atomic<int> held_file{-1};
static_assert(std::atomic<int>::is_always_lock_free);

void send_sanitizer_reports_to(int fd) {
    if (__sanitizer_set_report_fd)
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<uintptr_t>(fd)));
}

void write_all(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written <= 0) return;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
}

}  // namespace

bool with_held_stderr(HeldText what, const std::function<bool()>& start) {
    const JobSignalsKeptFromNewThreads new_threads_without_job_signals;
    if (real_stderr.load() >= 0) return start();
    // The real stderr is kept aside under a number that stays open for good,
    // so that a line written on another thread as the hold ends never goes
    // to a closed or reused descriptor; each hold points it at stderr anew.
    static const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    std::FILE* held = nullptr;
    if (saved >= 0 && ::dup3(STDERR_FILENO, saved, O_CLOEXEC) == saved) held = std::tmpfile();
    if (!held) return start();
    std::fflush(stderr);
    held_file.store(::fileno(held));
    real_stderr.store(saved);
    send_sanitizer_reports_to(saved);
    ::dup2(::fileno(held), STDERR_FILENO);
    const bool started = start();
    std::fflush(stderr);
    // Taken back before stderr is, so that a fatal handler either puts it
    // back itself or finds it back already.
    if (real_stderr.exchange(-1) >= 0) {
        ::dup2(saved, STDERR_FILENO);
        send_sanitizer_reports_to(STDERR_FILENO);
    }
    held_file.store(-1);
    if (started && what == HeldText::pass_on_success) {
        std::rewind(held);
        char buffer[512];
        size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, held)) > 0)
            std::fwrite(buffer, 1, got, stderr);
    }
    std::fclose(held);
    return started;
}

int terminal_stderr_fd() {
    const int real = real_stderr.load();
    return real >= 0 ? real : STDERR_FILENO;
}

void put_back_held_stderr() {
    const int held = held_file.load();
    const int real = real_stderr.exchange(-1);
    if (real < 0 || held < 0) return;
    ::dup2(real, STDERR_FILENO);
    char buffer[512];
    off_t offset = 0;
    ssize_t got = 0;
    while ((got = ::pread(held, buffer, sizeof buffer, offset)) > 0) {
        write_all(STDERR_FILENO, buffer, static_cast<size_t>(got));
        offset += got;
    }
}

}  // namespace host
