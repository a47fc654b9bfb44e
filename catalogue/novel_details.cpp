#include "catalogue/catalogue.h"
#include "catalogue/site_patterns.h"
#include "net/page_fetch.h"
#include "net/picture_fetch.h"
#include "pattern/regex_object.h"
#include "text/markup_text.h"
#include "ui/control_names.h"

namespace lorevane::catalogue {
namespace {

using ui::Window;
namespace main_controls = ui::main_controls;

}  // namespace

void Catalogue::show_novel_details() {
    pattern::RegexObject regex = page_regex();
    const std::string prefix = current_cell(link_prefix_column);
    const std::string page =
        net::fetch_page_text(session_, prefix + current_cell(link_suffix_column));

    regex.create(cover_pattern_1(), page);
    if (regex.match_count() == 0) regex.create(cover_pattern_2(), page);
    const bool has_cover = regex.match_count() != 0;
    text::Bytes cover;
    if (has_cover) {
        ops_.process_pending_messages();
        cover = net::fetch_picture(session_, regex.submatch_text(1, 1));
    }

    if (current_cell(title_column).empty()) return;
    ops_.set_picture(Window::main, main_controls::picture, has_cover ? cover : placeholder_);
    ops_.set_text(Window::main, main_controls::title, current_cell(title_column));
    ops_.set_text(Window::main, main_controls::author, current_cell(author_column));
    // The row keeps the page's markup; only the box shows it read as text.
    ops_.set_text(Window::main, main_controls::synopsis,
                  text::markup_as_text(text::remove_blanks(
                      text::replace_all(current_cell(synopsis_column), "&nbsp;", ""))));
}

}  // namespace lorevane::catalogue
