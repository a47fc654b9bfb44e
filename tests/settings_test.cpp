#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "settings/user_folders.h"
#include "support/scoped_environment.h"

// The user's folders, from the environment and the password database.
namespace lorevane::settings {
namespace {

using testing::ScopedEnvironment;

TEST(HistoryPath, FollowsXdgDataHomeOrTheHomeFolder) {
    const struct {
        std::optional<std::string> data_home;
        const char* expected;
    } cases[] = {
        {"/data", "/data/lorevane/history.sqlite3"},
        {std::nullopt, "/home/reader/.local/share/lorevane/history.sqlite3"},
        {"", "/home/reader/.local/share/lorevane/history.sqlite3"},
        // Relative values are ignored.
        {"data", "/home/reader/.local/share/lorevane/history.sqlite3"},
    };
    const ScopedEnvironment home("HOME", "/home/reader");
    for (const auto& c : cases) {
        const ScopedEnvironment data_home("XDG_DATA_HOME", c.data_home);
        EXPECT_EQ(history_path(), c.expected) << c.data_home.value_or("(unset)");
    }
}

// Without HOME the history and the download folder both fall back to the password entry's home,
// never to the root of the file system.
TEST(HomeFolder, ComesFromHomeElseFromThePasswordEntry) {
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    const std::string account_home = entry->pw_dir;
    const struct {
        std::optional<std::string> home;
        std::string expected;
    } cases[] = {
        {"/home/reader", "/home/reader"},
        {std::nullopt, account_home},
        {"", account_home},
    };
    const ScopedEnvironment data_home("XDG_DATA_HOME", std::nullopt);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.home.value_or("(unset)"));
        const ScopedEnvironment home("HOME", c.home);
        EXPECT_EQ(home_folder(), c.expected);
        EXPECT_EQ(default_download_folder(), c.expected + "/Lorevane目录");
        EXPECT_EQ(history_path(), c.expected + "/.local/share/lorevane/history.sqlite3");
    }
}

}  // namespace
}  // namespace lorevane::settings
