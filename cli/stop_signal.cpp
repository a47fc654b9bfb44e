/*
 * A signal handler stores the first stop signal in a flag, which stop_signal() reads.
 */
#include "stop_signal.h"

#include <csignal>
#include <initializer_list>

namespace lorevane::cli {
namespace {

volatile std::sig_atomic_t first_signal = 0;

void on_stop_signal(int signal) {
    // Later signals leave the first one standing.
    if (first_signal == 0) first_signal = signal;
}

}  // namespace

void watch_stop_signals() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) std::signal(signal, on_stop_signal);
}

int stop_signal() {
    return first_signal;
}

}  // namespace lorevane::cli
