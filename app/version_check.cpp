/*
 * Fetches the update page, collects every version that the site's pattern matches and passes them
 * to newer_version, which returns the largest one when it is newer. The user is then offered to
 * open the page.
 */
#include "app/version_check.h"

#include <algorithm>

#include "catalogue/site_patterns.h"
#include "net/page_fetch.h"
#include "pattern/regex_object.h"
#include "text/gbk_text.h"
#include "ui/network_message.h"

namespace lorevane::app {

std::optional<double> newer_version(const std::vector<double>& listed, double program_version) {
    if (listed.empty()) return std::nullopt;
    const double latest = *std::max_element(listed.begin(), listed.end());
    // The margin keeps float rounding from making an equal version count as newer. With 1.2 and
    // 1.35 listed and the program at 1.3, 1.35 is ahead by 0.05 and is returned.
    if (latest - program_version > newer_version_threshold) return latest;
    return std::nullopt;
}

void version_check(ui::WindowOperations& ops, net::Session& session,
                   const std::string& update_page_url, double program_version) {
    pattern::RegexObject regex;
    const std::string page = net::fetch_page_text(session, update_page_url);
    if (page.empty()) {
        ui::show_network_message(ops);
        return;
    }

    regex.create(catalogue::version_pattern(), page);
    std::vector<double> listed;
    const int matches = regex.match_count();
    for (int match = 1; match <= matches; ++match) {
        listed.push_back(text::number_value(regex.submatch_text(match, 1)));
        // Lets the window handle waiting events between the matches of a long page.
        ops.process_pending_messages();
    }

    const std::optional<double> newer = newer_version(listed, program_version);
    if (!newer) return;
    const std::string offer =
        text::gbk("网站有新版本") + text::number_text(*newer) + text::gbk("可用是否前往更新？");
    if (ops.message_box(offer, ui::style_ok_cancel, text::gbk("提示")) == ui::answer_ok) {
        ops.open_address(update_page_url);
    }
}

}  // namespace lorevane::app
