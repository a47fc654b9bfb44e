/*
 * Shows the network notice in an OK box, converting its text to GBK only once.
 */
#include "ui/network_message.h"

namespace lorevane::ui {

void show_network_message(WindowOperations& ops) {
    static const std::string message = text::gbk("请检查网络连接是否正常");
    ops.message_box(message, style_ok);
}

}  // namespace lorevane::ui
