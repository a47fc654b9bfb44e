#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "net/session.h"
#include "pattern/regex_object.h"
#include "text/gbk_text.h"
#include "ui/window_operations.h"

// The catalogue handlers of the main window: category and page browsing, search, and the
// details of the current novel. They keep no state of their own: the chosen category, page,
// search kind and keyword, and the loaded novels are what the controls hold.
//
// Any handler may run nested inside another. Page fetches, matching and list filling process
// pending window messages (the fetches and the matching through the session's waiter), so a click
// or a change of row that arrives meanwhile runs its handler to the end before the outer one goes
// on, and nothing locks them out. That is why the handlers read the controls again at each step
// (the current row, the keyword, the search kind) instead of keeping what they read first: a nested
// handler may have changed them.
namespace lorevane::catalogue {

// Columns of a novel row in the list view.
enum Column {
    synopsis_column = 0,
    title_column,
    author_column,
    size_column,
    publisher_column,
    time_column,
    link_prefix_column,
    link_suffix_column,
    column_count
};

class Catalogue {
  public:
    // Every fetch and long match goes through `session`, which must outlive the catalogue.
    // `site_base_url` is the site's scheme and host without a trailing "/"; `placeholder` is
    // the picture shown for a novel whose post page has no cover.
    Catalogue(ui::WindowOperations& ops, net::Session& session, std::string site_base_url,
              text::Bytes placeholder);

    // A millisecond counter for the search report; steady clock by default.
    void set_clock(std::function<double()> milliseconds) { clock_ = std::move(milliseconds); }

    void category_selected();
    void page_selected();
    // Appends the novels of one listing page; false when the page could not be fetched at all.
    bool load_listing_page(const std::string& address);
    void next_page_clicked();
    void previous_page_clicked();

    void search_clicked();
    // Appends the wanted results of one results page; false when the page could not be fetched
    // at all.
    bool load_search_page(const std::string& address);

    void show_novel_details();

  private:
    // A page count read from a page, kept within what a list of page numbers can hold.
    static long long page_count(const std::string& text);

    std::string category_address(int index) const;
    bool keyword_wanted(const std::string& title, const std::string& author) const;
    std::string current_cell(int column) const;
    // Appends a novel row whose columns are the given groups of one match.
    void append_novel_row(const pattern::RegexObject& regex, int match,
                          const std::array<int, column_count>& groups);

    // A category, page, step or search event that starts a load supersedes the load still
    // running (its handler runs nested inside that one's fetch, match or row loop); the
    // superseded load then ends without touching the controls. So does every load once the
    // session is abandoned (the program is ending).
    std::uint64_t begin_load() { return ++load_; }
    bool superseded(std::uint64_t load) const;

    // An object to match a page with: while it matches, the session's waiter runs, and the
    // match is abandoned once the session is or, given a load, once that load is superseded.
    pattern::RegexObject page_regex(std::optional<std::uint64_t> load = std::nullopt);

    ui::WindowOperations& ops_;
    net::Session& session_;
    std::string site_base_url_;
    text::Bytes placeholder_;
    std::function<double()> clock_;
    std::uint64_t load_ = 0;
};

}  // namespace lorevane::catalogue
