#pragma once

#include <QMessageBox>
#include <memory>
#include <string>

namespace lorevane::app {

// The box that a message box of this style shows, made but not yet shown: its icon, title,
// text, and an OK button ("确定") with a Cancel button ("取消") for the OK-and-Cancel style;
// wide enough for a short title beside the window manager's buttons. Texts are GBK.
std::unique_ptr<QMessageBox> make_message_box(const std::string& text, int style,
                                              const std::string& title);

// The answer a finished box gives: OK only when its OK button was clicked; closing a box that
// has a Cancel button counts as Cancel.
int message_box_answer(const QMessageBox& box, int style);

}  // namespace lorevane::app
