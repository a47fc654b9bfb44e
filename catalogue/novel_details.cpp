#include "catalogue/catalogue.h"
#include "ui/control_names.h"

namespace lorevane::catalogue {
namespace {

using ui::Window;
namespace main_controls = ui::main_controls;

}  // namespace

void Catalogue::current_row_changed() {
    novels_.set_current(ops_.current_row(Window::main, main_controls::list_view));
    show_novel_details();
}

void Catalogue::show_novel_details() {
    const site::PostPage post =
        reader_.post_page(site::post_page_address(novels_.current()), keep_going());
    text::Bytes cover;
    if (post.cover_address) {
        ops_.process_pending_messages();
        cover = reader_.cover_picture(*post.cover_address);
    }

    // Another row may have become current meanwhile: the texts are those of the novel current
    // now.
    const site::Novel novel = novels_.current();
    if (novel.title.empty()) return;
    ops_.set_picture(Window::main, main_controls::picture,
                     post.cover_address ? cover : placeholder_);
    ops_.set_text(Window::main, main_controls::title, novel.title);
    ops_.set_text(Window::main, main_controls::author, novel.author);
    // The row keeps the page's markup; only the box shows it read as text.
    ops_.set_text(Window::main, main_controls::synopsis, site::synopsis_text(novel));
}

}  // namespace lorevane::catalogue
