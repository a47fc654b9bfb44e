#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "history/history.h"
#include "novels/novel_list.h"
#include "site/keep_going.h"
#include "site/reader.h"
#include "text/gbk_text.h"
#include "ui/window_operations.h"

// The catalogue handlers of the main window: category and page browsing, search, and the
// details of the current novel. They read the site through the site reader and fill the novel
// list, which the list view renders; the chosen category, page, search kind and keyword are what
// the controls hold.
//
// Any handler may run nested inside another. Page fetches, matching and list filling process
// pending window messages, so a click or a change of row that arrives meanwhile runs its handler to
// the end before the outer one goes on, and nothing locks them out. That is why the handlers read
// the current novel and the controls (the search kind and keyword that pick each result) again at
// each step instead of keeping what they read first: a nested handler may have changed them. The
// results pages a search walks are those of the keyword it started with.
namespace lorevane::catalogue {

class Catalogue {
  public:
    // `novels` is what the list view shows, and must outlive the catalogue. `site_base_url` is
    // the site's scheme and host without a trailing "/"; `placeholder` is the picture shown for
    // a novel whose post page has no cover.
    Catalogue(ui::WindowOperations& ops, novels::NovelList& novels, net::Session& session,
              std::string site_base_url, text::Bytes placeholder);

    // A millisecond counter for the search report; steady clock by default.
    void set_clock(std::function<double()> milliseconds) {
        reader_.set_clock(std::move(milliseconds));
    }
    // The download history whose records mark the listed novels; none by default, and then no
    // row is marked. It must outlive the catalogue.
    void set_history(const history::History* history) { history_ = history; }

    void category_selected();
    void page_selected();
    // Appends the novels of one listing page; false when the page could not be fetched at all.
    bool load_listing_page(const std::string& address);
    void next_page_clicked();
    void previous_page_clicked();

    void search_clicked();

    // The list's current row changed: the novel list follows it and the details show its novel.
    void current_row_changed();
    void show_novel_details();

    // Marks every row of the list afresh from the history, as after a download has ended. It
    // starts no load, so a load that it runs nested in goes on and marks its own rows once they
    // are all there.
    void refresh_marks();
    // Told each time rows were marked from the history: a listing's or a results page's rows
    // once they are all there, or every row afresh.
    void set_rows_marked(std::function<void()> told) { rows_marked_ = std::move(told); }

  private:
    // The number of the category chosen in the category box; none when nothing is chosen.
    std::optional<int> chosen_category() const;
    bool keyword_wanted(const site::Novel& result) const;
    // Appends the wanted results of one results page of the search that `load` runs.
    void show_results(novels::NovelList::Load load, const site::ResultsPage& page);
    // Marks the rows from `first_row` on, with one query of the history.
    void mark_rows(int first_row);

    // A category, page, step or search event that starts a load supersedes the load still
    // running (its handler runs nested inside that one's fetch, match or row loop); the
    // superseded load then ends without touching the controls. So does every load once the
    // session is abandoned (the program is ending).
    bool superseded(novels::NovelList::Load load) const;

    // What the reader asks while it matches a page: the session's waiter runs (a window's lets
    // pending messages run), and the match is abandoned once the session is abandoned or, given a
    // load, once that load is superseded. A load already superseded is abandoned at once, without
    // letting messages run.
    site::KeepGoing keep_going(std::optional<novels::NovelList::Load> load = std::nullopt);

    ui::WindowOperations& ops_;
    novels::NovelList& novels_;
    net::Session& session_;
    site::Reader reader_;
    text::Bytes placeholder_;
    const history::History* history_ = nullptr;
    std::function<void()> rows_marked_;
};

}  // namespace lorevane::catalogue
