#pragma once

// Ctrl-C, kill's default and a closed terminal (SIGINT, SIGTERM, SIGHUP) stop lorevane-cli with
// what it downloaded kept and its history written: the handlers only note the signal, and the
// commands look at it between their steps.
namespace lorevane::cli {

void watch_stop_signals();

// The first of those signals that arrived; 0 while none has.
int stop_signal();

}  // namespace lorevane::cli
