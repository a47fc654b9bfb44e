#include "history/user_history.h"

#include <cstdio>
#include <string>

#include "settings/user_folders.h"

namespace lorevane::history {

std::unique_ptr<History> open_user_history(std::string_view program_name) {
    return History::open(settings::history_path(),
                         [name = std::string(program_name)](const std::string& line) {
                             std::fprintf(stderr, "%s: %s\n", name.c_str(), line.c_str());
                         });
}

}  // namespace lorevane::history
