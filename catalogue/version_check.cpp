#include "catalogue/version_check.h"

#include <optional>

#include "site/version_page.h"
#include "text/gbk_text.h"
#include "ui/network_message.h"

namespace lorevane::catalogue {

void version_check(ui::WindowOperations& ops, const site::Reader& reader,
                   const std::string& update_page_url, double program_version) {
    const site::VersionPage page = reader.version_page(update_page_url);
    if (page.answer.page_empty) {
        ui::show_network_message(ops);
        return;
    }
    // Pending window messages run once for each version the page lists, as they run once for
    // each row a listing adds.
    for (std::size_t i = 0; i < page.listed.size(); ++i) ops.process_pending_messages();

    const std::optional<double> newer = site::newer_version(page.listed, program_version);
    if (!newer) return;
    const std::string offer =
        text::gbk("网站有新版本") + text::number_text(*newer) + text::gbk("可用是否前往更新？");
    if (ops.message_box(offer, ui::style_ok_cancel, text::gbk("提示")) == ui::answer_ok) {
        ops.open_address(update_page_url);
    }
}

}  // namespace lorevane::catalogue
