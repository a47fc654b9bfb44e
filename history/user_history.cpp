/*
 * Opens the shared history at `settings::history_path()` in one of the three ways History offers.
 * Each of them gets a diagnostics callback that prints every line to standard error, prefixed with
 * the program's name.
 */
#include "history/user_history.h"

#include <cstdio>
#include <string>

#include "settings/user_folders.h"

namespace lorevane::history {

namespace {

// Lines go to standard error as "<program_name>: <line>".
Diagnostics to_standard_error(std::string_view program_name) {
    // The name is copied into the lambda because the viewed text may not outlive the callback that
    // is returned.
    return [name = std::string(program_name)](const std::string& line) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), line.c_str());
    };
}

}  // namespace

std::unique_ptr<History> open_user_history(std::string_view program_name) {
    return History::open(settings::history_path(), to_standard_error(program_name));
}

std::unique_ptr<History> open_user_history_when_used(std::string_view program_name) {
    return History::open_when_used(settings::history_path(), to_standard_error(program_name));
}

std::unique_ptr<History> open_user_history_to_read(std::string_view program_name) {
    return History::open_to_read(settings::history_path(), to_standard_error(program_name));
}

}  // namespace lorevane::history
