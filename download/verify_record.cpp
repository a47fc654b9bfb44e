#include "download/verify_record.h"

#include "download/archive_check.h"

namespace lorevane::download {

std::optional<RecordVerification> verify_record(history::History& history,
                                                const history::Record& record, std::int64_t now) {
    if (record.state != history::State::complete) return std::nullopt;
    RecordVerification result{verify_download(record), {}, {}};
    if (result.verification.finding != Finding::damaged) return result;
    result.moved_to = move_aside_damaged(record.path, now, result.move_error);
    if (result.moved_to.empty()) return result;
    history::Record damaged = record;
    damaged.path = result.moved_to;
    damaged.state = history::State::damaged;
    history.download_ended(damaged);
    return result;
}

}  // namespace lorevane::download
