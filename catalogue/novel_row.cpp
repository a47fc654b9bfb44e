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

void append_novel_row(ui::WindowOperations& ops, const site::Novel& novel) {
    const int row = ops.insert_row(Window::main, main_controls::list_view);
    for (int column = 0; column < column_count; ++column) {
        ops.set_cell(Window::main, main_controls::list_view, row, column,
                     novel.*columns[static_cast<std::size_t>(column)]);
    }
}

site::Novel novel_in_row(const ui::WindowOperations& ops, int row) {
    site::Novel novel;
    for (int column = 0; column < column_count; ++column) {
        novel.*columns[static_cast<std::size_t>(column)] =
            ops.cell(Window::main, main_controls::list_view, row, column);
    }
    return novel;
}

std::string novel_id_in_row(const ui::WindowOperations& ops, int row) {
    return ops.cell(Window::main, main_controls::list_view, row, link_suffix_column);
}

site::Novel current_novel(const ui::WindowOperations& ops) {
    return novel_in_row(ops, ops.current_row(Window::main, main_controls::list_view));
}

}  // namespace lorevane::catalogue
