/*
 * Builds the show command. Once the id passes make_canonical, show_novel fetches the novel's post
 * page and then its download page. It gives up with report_no_page's code on the first page that
 * did not come, and otherwise prints the post, cover and archive addresses in UTF-8.
 */
#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "command.h"
#include "command_output.h"
#include "novel_id.h"
#include "site/download_page.h"
#include "site/novel.h"
#include "stop_signal.h"
#include "text/gbk_text.h"

namespace lorevane::cli {
namespace {

// What the post and download pages show, null (JSON) or （无） where they show nothing.
int show_novel(Context& context, const std::string& id) {
    const site::Reader& reader = context.reader;
    // One GBK id serves both page addresses.
    const std::string gbk_id = text::to_gbk(id);
    const std::string post = site::post_page_address(reader.site_base_url(), gbk_id);
    const site::PostPage page = reader.post_page(post);
    // The download page is never requested when the post page is missing.
    if (const std::optional<int> code = report_no_page(page.answer, post)) return *code;
    const site::DownloadPage download = reader.download_page(gbk_id);
    if (const std::optional<int> code = report_no_page(
            download.answer, site::download_page_address(reader.site_base_url(), gbk_id)))
        return *code;
    if (stop_signal()) return interrupted;
    // A post page with no cover gives an empty string, which becomes null or （无） in the output
    // below.
    const std::string cover = page.cover_address ? text::to_utf8(*page.cover_address) : "";
    const std::string archive = text::to_utf8(download.address);
    if (context.options.json) {
        const auto or_null = [](const std::string& value) {
            return value.empty() ? nlohmann::json(nullptr) : nlohmann::json(value);
        };
        print_json({{"id", id},
                    {"post", text::to_utf8(post)},
                    {"cover", or_null(cover)},
                    {"download", or_null(archive)}});
    } else {
        std::printf("帖子  %s\n封面  %s\n下载  %s\n", text::to_utf8(post).c_str(),
                    cover.empty() ? "（无）" : cover.c_str(),
                    archive.empty() ? "（无）" : archive.c_str());
    }
    return success;
}

}  // namespace

Command show_command() {
    // Shared by both lambdas: parsing fills it and running reads it.
    auto id = std::make_shared<std::string>();
    return {"show", "A novel's post, cover and download addresses",
            [id](CLI::App& command) {
                command.add_option("ID", *id, "The novel's id, as the list gives it")->required();
            },
            [id](Context& context) {
                // A rejected id ends the command before any page is requested.
                if (!make_canonical(*id)) return report_bad_id(*id);
                return show_novel(context, *id);
            }};
}

}  // namespace lorevane::cli
