#include "settings/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace lorevane::settings {

std::string home_folder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return {};
}

std::string default_download_folder() {
    return home_folder() + "/Lorevane目录";
}

namespace {

// $`variable`, or ~/`fallback` when it is unset, empty or relative: a relative folder is not a
// place, it would follow the current folder from one run to the next. It is ignored, as other
// desktop programs do.
std::string xdg_folder(const char* variable, const char* fallback) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] == '/' ? std::string(value)
                                               : home_folder() + "/" + fallback;
}

}  // namespace

std::string history_path() {
    return xdg_folder("XDG_DATA_HOME", ".local/share") + "/lorevane/history.sqlite3";
}

std::string books_cache_folder() {
    return xdg_folder("XDG_CACHE_HOME", ".cache") + "/lorevane/books";
}

}  // namespace lorevane::settings
