#pragma once

#include "app/command_line.h"
#include "app/main_window_events.h"

namespace lorevane::app {

// The whole program: the application object, the main window with its events routed, the
// message loop until the last of the program's windows has closed, and the exit-time clean-up.
// Returns the exit code. Without a display the process ends with 1 (see make_application).
// `read` names a book to open in the reader once the main window is up.
int run_program(int& argc, char** argv, const Configuration& configuration,
                const ReadRequest& read = {});

}  // namespace lorevane::app
