#include "host/stop_signals.h"

#include <csignal>

#include "pc/host_interfaces.h"

namespace host {
namespace {

volatile std::sig_atomic_t received_signal = 0;

void note_signal(int signal_number) { received_signal = signal_number; }

}  // namespace

void install_stop_signal_handlers() {
    struct sigaction action{};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int pending_stop_signal() { return received_signal; }

void stop_if_signalled() {
    if (const int signal_number = received_signal) throw pc::HostStop{128 + signal_number, ""};
}

}  // namespace host
