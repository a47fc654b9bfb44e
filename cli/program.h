#pragma once

#include <vector>

#include "command.h"

namespace lorevane::cli {

// lorevane-cli [--site URL] [--json] [--verbose] COMMAND ...: reads the command line, and runs
// the one command given with a session on the site in use; returns the exit code.
int run(const std::vector<Command>& commands, int argc, const char* const* argv);

}  // namespace lorevane::cli
