#pragma once

#include <sys/types.h>

#include <string>

namespace lorevane::testing {

// The superuser writes into any file and folder, so while one of these lives a test run as the
// superuser acts as nobody (its effective ids): a file's or a folder's mode then binds it, and
// the superuser's files are another user's. For any other user it does nothing. The ids are the
// process's, every thread's: a test keeps the scope to the calls it means.
class AsNobody {
  public:
    AsNobody();
    ~AsNobody();
    AsNobody(const AsNobody&) = delete;
    AsNobody& operator=(const AsNobody&) = delete;

    static constexpr uid_t nobody = 65534;

  private:
    bool acting_ = false;
};

// When the test runs as the superuser, gives `path` to nobody, so that its mode is the one that
// binds AsNobody; false when that fails.
bool give_to_nobody(const std::string& path);

}  // namespace lorevane::testing
