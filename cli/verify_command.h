#pragma once

#include <string>
#include <vector>

#include "history/history.h"

// lorevane-cli verify: whether the complete downloads the history records are still whole.
namespace lorevane::cli {

// One row per complete record of `site_base_url` whose id is among `ids` (GBK), or per complete
// record of any site when `ids` is empty: the file is there, has the recorded size and SHA-256,
// and reads to its end. Exit 0 when every file is whole, 1 when any is missing or damaged.
int verify_command(const std::vector<history::Record>& records, const std::string& site_base_url,
                   const std::vector<std::string>& ids, bool json);

}  // namespace lorevane::cli
