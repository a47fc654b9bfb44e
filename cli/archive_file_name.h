#pragma once

#include <string>

namespace lorevane::cli {

// The name of a download's file (GBK): `name` (UTF-8) and the archive's extension, or without a
// name the last segment of the archive's address, percent-decoded; either made safe by the
// window's rule, falling back on `gbk_id`.
std::string archive_file_name(const std::string& address, const std::string& name,
                              const std::string& gbk_id);

// The title the command line knows a novel by (GBK): the last segment of its archive's address,
// percent-decoded, without its extension; the file it names is archive_file_name's.
std::string archive_title(const std::string& address);

}  // namespace lorevane::cli
