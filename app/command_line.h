#pragma once

#include <optional>
#include <string>

#include "settings/site_addresses.h"

namespace lorevane::app {

// A book to open in the reader at the start: a file, or a novel of the history by its id.
struct ReadRequest {
    std::string file;  // as given (local 8-bit)
    std::string id;
    bool operator==(const ReadRequest&) const = default;
};

struct CommandLine {
    // Set when the program ends at once with this code: 0 after --help or --version, 2 after a
    // mistake (the usage has been printed then).
    std::optional<int> exit_code;
    settings::SiteAddresses addresses;
    ReadRequest read;
};

// Reads the window program's command line before its application object exists, so that help
// and version need no display: --help, --version (printing `version`), --site URL and
// --version-page URL, which replace the matching one of `addresses` for this run; a FILE, or
// --read ID, to open in the reader (not both).
CommandLine read_command_line(int argc, char** argv, settings::SiteAddresses addresses,
                              const std::string& version);

}  // namespace lorevane::app
