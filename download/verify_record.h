#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "download/download_record.h"
#include "history/history.h"

// The one way every front end verifies a recorded download.
namespace lorevane::download {

// What verifying one recorded download found, and what it did about it.
struct RecordVerification {
    Verification verification;  // whole, missing or damaged, and why
    // Where a damaged file was moved to (GBK); empty when nothing was moved.
    std::string moved_to;
    // Why a damaged file could not be moved aside (UTF-8); empty otherwise.
    std::string move_error;
};

// Verifies a complete download's file (verify_download). A damaged one is moved aside under the
// time `now` (Unix seconds, see move_aside_damaged), so that the next download starts a new file,
// and recorded damaged at its new path in `history`, as a download that arrives damaged is; one
// that cannot be moved is left where it is, and its record as it was. A whole archive whose
// entries are encrypted gets the note that says so when its record lacks it. None for a record
// that is not a complete download's: there is nothing to verify.
std::optional<RecordVerification> verify_record(history::History& history,
                                                const history::Record& record, std::int64_t now);

}  // namespace lorevane::download
