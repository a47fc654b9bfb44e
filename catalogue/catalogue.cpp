#include "catalogue/catalogue.h"

#include <algorithm>
#include <chrono>

#include "ui/control_names.h"

namespace lorevane::catalogue {
namespace {

namespace main_controls = ui::main_controls;

// A malformed or hostile page could claim billions of pages; the page list and the search
// walk stop at this many.
constexpr long long max_pages = 10000;

double steady_milliseconds() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

Catalogue::Catalogue(ui::WindowOperations& ops, net::Session& session, std::string site_base_url,
                     text::Bytes placeholder)
    : ops_(ops),
      session_(session),
      site_base_url_(std::move(site_base_url)),
      placeholder_(std::move(placeholder)),
      clock_(steady_milliseconds) {}

long long Catalogue::page_count(const std::string& text) {
    return std::clamp(text::integer_value(text), 0LL, max_pages);
}

bool Catalogue::superseded(std::uint64_t load) const {
    return load != load_ || session_.abandoned();
}

pattern::RegexObject Catalogue::page_regex(std::optional<std::uint64_t> load) {
    pattern::RegexObject regex;
    regex.set_keep_going([this, load] {
        const bool going = session_.keep_going();
        return going && !(load && superseded(*load));
    });
    return regex;
}

std::string Catalogue::current_cell(int column) const {
    const int row = ops_.current_row(ui::Window::main, main_controls::list_view);
    return ops_.cell(ui::Window::main, main_controls::list_view, row, column);
}

void Catalogue::append_novel_row(const pattern::RegexObject& regex, int match,
                                 const std::array<int, column_count>& groups) {
    const int row = ops_.insert_row(ui::Window::main, main_controls::list_view);
    for (int column = 0; column < column_count; ++column) {
        ops_.set_cell(ui::Window::main, main_controls::list_view, row, column,
                      regex.submatch_text(match, groups[static_cast<size_t>(column)]));
    }
}

}  // namespace lorevane::catalogue
