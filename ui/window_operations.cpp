/*
 * Puts in the default title when none is given, then hands the box to show_message_box.
 */
#include "ui/window_operations.h"

namespace lorevane::ui {

int WindowOperations::message_box(const std::string& text, int style, const std::string& title) {
    static const std::string default_title = text::gbk("信息：");
    return show_message_box(text, style, title.empty() ? default_title : title);
}

}  // namespace lorevane::ui
