#pragma once

#include <string>

namespace lorevane::cli {

// The title the command line knows a novel by (GBK): the last segment of its archive's address,
// percent-decoded, without its extension.
std::string archive_title(const std::string& address);

// The title a download's file is named by (GBK), before the archive's extension: `name` (UTF-8)
// when one is given, else archive_title's.
std::string download_title(const std::string& address, const std::string& name);

}  // namespace lorevane::cli
