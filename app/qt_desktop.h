#pragma once

#include <string>

#include "ui/desktop.h"

namespace lorevane::app {

// Qt's message box and folder dialog, and the desktop's default handler for addresses.
class QtDesktop final : public ui::Desktop {
  public:
    int message_box(const std::string& text, int style, const std::string& title) override;
    std::string browse_for_folder(const std::string& title,
                                  const std::string& start_folder) override;
    void open_address(const std::string& address) override;
};

}  // namespace lorevane::app
