/*
 * Moves a superuser test onto nobody's effective ids for the life of a scope and back again, and
 * hands files over to nobody.
 */
#include "support/as_nobody.h"

#include <unistd.h>

#include <cstdlib>

namespace lorevane::testing {

AsNobody::AsNobody() {
    if (::geteuid() != 0) return;
    // The group changes first, because once the effective user is nobody a change of group is
    // refused.
    acting_ = ::setegid(nobody) == 0 && ::seteuid(nobody) == 0;
}

AsNobody::~AsNobody() {
    if (acting_ && (::seteuid(0) != 0 || ::setegid(0) != 0)) std::abort();
}

bool give_to_nobody(const std::string& path) {
    return ::geteuid() != 0 || ::chown(path.c_str(), AsNobody::nobody, AsNobody::nobody) == 0;
}

}  // namespace lorevane::testing
