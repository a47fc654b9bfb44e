#pragma once

#include <deque>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "ui/desktop.h"

// The desktop of the real windows in tests: message boxes and folder dialogs are recorded and
// answered from a script instead of waiting on the user, and opened addresses are recorded
// instead of starting a browser.
namespace lorevane::testing {

struct MessageBoxRecord {
    std::string text;  // UTF-8
    int style = 0;
    std::string title;  // UTF-8, as shown: "信息：" when the caller gave none
};

class ScriptedDesktop final : public ui::Desktop {
  public:
    // Answers for the next message boxes, in order; once they are used up, boxes answer OK.
    void answer_message_boxes(std::initializer_list<int> answers);
    // Paths (UTF-8) for the next folder dialogs, in order; once used up, dialogs are cancelled.
    void answer_folder_dialogs(std::initializer_list<std::string_view> utf8_paths);

    // Texts, titles and addresses in UTF-8.
    const std::vector<MessageBoxRecord>& message_boxes() const { return message_boxes_; }
    const std::vector<std::string>& folder_dialog_titles() const { return folder_titles_; }
    const std::vector<std::string>& folder_dialog_starts() const { return folder_starts_; }
    const std::vector<std::string>& opened_addresses() const { return opened_addresses_; }

    int message_box(const std::string& text, int style, const std::string& title) override;
    std::string browse_for_folder(const std::string& title,
                                  const std::string& start_folder) override;
    void open_address(const std::string& address) override;

  private:
    std::deque<int> message_box_answers_;
    std::deque<std::string> folder_answers_;
    std::vector<MessageBoxRecord> message_boxes_;
    std::vector<std::string> folder_titles_;
    std::vector<std::string> folder_starts_;
    std::vector<std::string> opened_addresses_;
};

}  // namespace lorevane::testing
