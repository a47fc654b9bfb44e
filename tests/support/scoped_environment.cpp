/*
 * The constructor saves the variable's current value and applies the new one through put; the
 * destructor applies the saved one the same way.
 */
#include "support/scoped_environment.h"

#include <cstdlib>
#include <ctime>
#include <utility>

namespace lorevane::testing {
namespace {

void put(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
    ::tzset();
}

}  // namespace

ScopedEnvironment::ScopedEnvironment(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
    // When the variable was unset, before_ stays empty, so the destructor removes it again.
    if (const char* now = std::getenv(name_.c_str())) before_ = now;
    put(name_, value);
}

ScopedEnvironment::~ScopedEnvironment() {
    put(name_, before_);
}

}  // namespace lorevane::testing
