#pragma once

#include <string>
#include <string_view>

namespace lorevane::download {

// The 20 bytes of the SHA-1 of `bytes`, for names made from other names (not for security);
// empty when libcrypto cannot be loaded.
std::string sha1_digest(std::string_view bytes);

}  // namespace lorevane::download
