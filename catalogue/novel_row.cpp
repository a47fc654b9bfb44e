/*
 * Keeps the novel list and the main window's list view in step. Clearing empties both, and
 * appending writes a row only after the list accepts the novel for its load, filling each cell
 * from a table of member pointers ordered by column.
 */
#include "catalogue/novel_row.h"

#include <array>

#include "ui/control_names.h"

namespace lorevane::catalogue {
namespace {

using ui::Window;
namespace main_controls = ui::main_controls;

// The novel's fields in column order.
constexpr std::array<std::string site::Novel::*, column_count> columns = {
    &site::Novel::synopsis,  &site::Novel::title, &site::Novel::author,      &site::Novel::size,
    &site::Novel::publisher, &site::Novel::time,  &site::Novel::link_prefix, &site::Novel::id};

}  // namespace

void clear_novels(ui::WindowOperations& ops, novels::NovelList& novels) {
    novels.clear();
    ops.delete_all_rows(Window::main, main_controls::list_view);
}

bool append_novel(ui::WindowOperations& ops, novels::NovelList& novels,
                  novels::NovelList::Load load, const site::Novel& novel) {
    // A novel refused for a superseded load inserts no row, so the view gains no row the list does
    // not hold.
    if (!novels.append(load, novel)) return false;
    const int row = ops.insert_row(Window::main, main_controls::list_view);
    for (int column = 0; column < column_count; ++column) {
        ops.set_cell(Window::main, main_controls::list_view, row, column,
                     novel.*columns[static_cast<std::size_t>(column)]);
    }
    return true;
}

}  // namespace lorevane::catalogue
