#pragma once

#include <string>

namespace lorevane::ui {

// What the window operations ask of the desktop outside the program's own windows: modal
// dialogs and the browser. Texts are GBK. The Qt window operations use the desktop's own
// unless they are handed another, so a test answers the dialogs itself instead of waiting on
// real ones.
class Desktop {
  public:
    virtual ~Desktop() = default;

    // Styles and answers as WindowOperations::message_box; `title` is never empty here.
    virtual int message_box(const std::string& text, int style, const std::string& title) = 0;
    // The chosen folder, empty text when cancelled. The dialog opens on `start_folder`, or on
    // the home folder when it is empty.
    virtual std::string browse_for_folder(const std::string& title,
                                          const std::string& start_folder) = 0;
    virtual void open_address(const std::string& address) = 0;
};

}  // namespace lorevane::ui
