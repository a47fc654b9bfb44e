/*
 * Records each message box, folder dialog and opened address in UTF-8, and answers boxes and
 * dialogs from two queues that the answer_ methods fill. Scripted folder paths are converted to
 * GBK when queued, so a dialog returns them in the same encoding its title and start folder arrive
 * in.
 */
#include "support/scripted_desktop.h"

#include "text/gbk_text.h"
#include "ui/window_operations.h"

namespace lorevane::testing {

void ScriptedDesktop::answer_message_boxes(std::initializer_list<int> answers) {
    message_box_answers_.insert(message_box_answers_.end(), answers);
}

void ScriptedDesktop::answer_folder_dialogs(std::initializer_list<std::string_view> utf8_paths) {
    for (const std::string_view path : utf8_paths) folder_answers_.push_back(text::to_gbk(path));
}

int ScriptedDesktop::message_box(const std::string& text, int style, const std::string& title) {
    message_boxes_.push_back({text::to_utf8(text), style, text::to_utf8(title)});
    // An empty queue answers OK without consuming anything, so boxes shown after the script runs
    // out still get a reply.
    if (message_box_answers_.empty()) return ui::answer_ok;
    const int answer = message_box_answers_.front();
    message_box_answers_.pop_front();
    // A box without a Cancel button can only be answered OK.
    return ui::has_cancel_button(style) ? answer : ui::answer_ok;
}

std::string ScriptedDesktop::browse_for_folder(const std::string& title,
                                               const std::string& start_folder) {
    folder_titles_.push_back(text::to_utf8(title));
    folder_starts_.push_back(text::to_utf8(start_folder));
    // An empty string stands for the cancelled dialog.
    if (folder_answers_.empty()) return {};
    std::string path = folder_answers_.front();
    folder_answers_.pop_front();
    return path;
}

void ScriptedDesktop::open_address(const std::string& address) {
    opened_addresses_.push_back(text::to_utf8(address));
}

}  // namespace lorevane::testing
