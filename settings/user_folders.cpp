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

std::string history_path() {
    const char* data_home = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is not a place: it would follow the current folder, so the
    // history would move from one run to the next. It is ignored, as other desktop programs do.
    const std::string folder = data_home != nullptr && data_home[0] == '/'
                                   ? std::string(data_home)
                                   : home_folder() + "/.local/share";
    return folder + "/lorevane/history.sqlite3";
}

}  // namespace lorevane::settings
