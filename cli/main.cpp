// lorevane-cli [--site URL] [--json] [--verbose] COMMAND ...: the catalogue from a terminal and
// from scripts. It reads the site with the window's reader and session, so the same requests go
// out and the same patterns read the replies; texts are converted from GBK only when printed.
#include "command.h"
#include "program.h"
#include "stop_signal.h"

int main(int argc, char** argv) {
    using namespace lorevane::cli;
    watch_stop_signals();
    const int code = run(command_table(), argc, argv);
    return stop_signal() != 0 ? 128 + stop_signal() : code;
}
