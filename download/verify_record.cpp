/*
 * Verifies a complete download's record and writes what it finds back to the history: a whole
 * encrypted archive gets its missing note, and a damaged file that could be moved aside is
 * recorded damaged at its new path.
 */
#include "download/verify_record.h"

#include "download/archive_check.h"
#include "history/record_status.h"

namespace lorevane::download {

std::optional<RecordVerification> verify_record(history::History& history,
                                                const history::Record& record, std::int64_t now) {
    if (record.state != history::State::complete) return std::nullopt;
    RecordVerification result{verify_download(record), {}, {}};
    if (result.verification.finding == Finding::whole && result.verification.encrypted &&
        !history::noted_encrypted(record)) {
        // Recorded before the history kept the note.
        history::Record noted = record;
        noted.note = std::string(history::encrypted_note);
        // The noted copy goes back through `download_ended`, as the damaged copy below does.
        history.download_ended(noted);
    }
    if (result.verification.finding != Finding::damaged) return result;
    result.moved_to = move_aside_damaged(record.path, now, result.move_error);
    // An empty `moved_to` means the move failed and `move_error` says why; the record is then left
    // as it was.
    if (result.moved_to.empty()) return result;
    history::Record damaged = record;
    damaged.path = result.moved_to;
    damaged.state = history::State::damaged;
    damaged.note.clear();
    history.download_ended(damaged);
    return result;
}

}  // namespace lorevane::download
