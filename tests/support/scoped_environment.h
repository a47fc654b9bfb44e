#pragma once

#include <optional>
#include <string>

namespace lorevane::testing {

// One environment variable set (or, without a value, removed) for the life of the object; what
// was there before comes back when it goes. The time zone is read again both times, so that a
// TZ takes effect at once.
class ScopedEnvironment {
  public:
    ScopedEnvironment(std::string name, const std::optional<std::string>& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    std::string name_;
    std::optional<std::string> before_;
};

}  // namespace lorevane::testing
