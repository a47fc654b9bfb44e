#pragma once

#include <string>

// Where the program keeps the user's files, as the file system names them (UTF-8 bytes, not
// GBK: they come from the environment and the password database). Read anew on every call, so
// that a test's environment takes effect at once.
namespace lorevane::settings {

// $HOME, or when it is unset or empty the home folder of the user's password entry; empty when
// neither names one.
std::string home_folder();

// The folder the download window offers and lorevane-cli download uses: the home folder
// followed by "/Lorevane目录".
std::string default_download_folder();

// The download history both front ends share: $XDG_DATA_HOME/lorevane/history.sqlite3, with the
// XDG default ~/.local/share when XDG_DATA_HOME is unset, empty or relative.
std::string history_path();

// Where opened books keep their decoded text and contents: $XDG_CACHE_HOME/lorevane/books, with
// the XDG default ~/.cache when XDG_CACHE_HOME is unset, empty or relative.
std::string books_cache_folder();

}  // namespace lorevane::settings
