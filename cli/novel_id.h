#pragma once

#include <string>

namespace lorevane::cli {

// An ID argument in its decimal form without leading zeros, as the list gives it, so that
// requests and the history know one novel by one id; false (and `id` unchanged) when it is not
// a number.
bool make_canonical(std::string& id);

// The message on an ID argument that is not a number, as bad use.
int report_bad_id(const std::string& id);

}  // namespace lorevane::cli
