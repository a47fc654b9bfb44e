/*
 * Holds the shared state of the catalogue handlers and the checks they all use: whether a load is
 * superseded, marking rows from the history, and the keep-going test given to the reader.
 */
#include "catalogue/catalogue.h"

#include "catalogue/novel_marks.h"

namespace lorevane::catalogue {

Catalogue::Catalogue(ui::WindowOperations& ops, novels::NovelList& novels, net::Session& session,
                     std::string site_base_url, text::Bytes placeholder)
    : ops_(ops),
      novels_(novels),
      session_(session),
      reader_(session, std::move(site_base_url)),
      placeholder_(std::move(placeholder)) {}

bool Catalogue::superseded(novels::NovelList::Load load) const {
    return novels_.superseded(load) || session_.abandoned();
}

void Catalogue::mark_rows(int first_row) {
    if (history_ == nullptr) return;
    mark_novel_rows(ops_, *history_, reader_.site_base_url(), novels_, first_row);
    if (rows_marked_) rows_marked_();
}

void Catalogue::refresh_marks() {
    if (!session_.abandoned()) mark_rows(0);
}

site::KeepGoing Catalogue::keep_going(std::optional<novels::NovelList::Load> load) {
    return [this, load] {
        const auto still_wanted = [this, load] {
            return load ? !superseded(*load) : !session_.abandoned();
        };
        // Checked before the session's waiter lets messages run and again after, since a handler
        // run meanwhile may supersede the load.
        if (!still_wanted()) return false;
        return session_.keep_going() && still_wanted();
    };
}

}  // namespace lorevane::catalogue
