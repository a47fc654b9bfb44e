/*
 * Builds the search command. It turns the keyword into GBK, picks title, author or either from two
 * mutually exclusive flags, and hands off to search_site. search_site runs the site search and
 * stops on a signal, an unreachable site or an error status. It then prints the novels with their
 * history marks, either as JSON or as a table followed by a one-line count.
 */
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "command.h"
#include "command_output.h"
#include "novel_list.h"
#include "site/search_results.h"
#include "stop_signal.h"
#include "text/gbk_text.h"

namespace lorevane::cli {
namespace {

int search_site(Context& context, const std::string& keyword, int kind) {
    const site::Reader& reader = context.reader;
    const site::Search search = reader.search(text::to_gbk(keyword), kind);
    // Checked after the whole search has run, so an interrupted run prints no results at all.
    if (stop_signal()) return interrupted;
    // A failure after at least one page was read does not stop the command at this check, so the
    // pages already read can still be printed.
    if (search.failure && search.pages_read == 0)
        return report_unreachable(*search.failure, search.error_text);
    // Results from the other pages would pass for the whole search.
    if (!search.error_status_address.empty())
        return report_error_status(search.error_status_answer, search.error_status_address);
    // Only the JSON output names the kind of search.
    const char* kind_name = kind == site::title_only    ? "title"
                            : kind == site::author_only ? "author"
                                                        : "either";
    // Marks come from the history of the site this reader uses, looked up for the novels found.
    const Marks marks =
        novels::page_marks(context.marks_history(), reader.site_base_url(), search.novels);
    if (context.options.json) {
        print_json({{"keyword", keyword},
                    {"kind", kind_name},
                    {"pages_read", search.pages_read},
                    {"novels", novels_json(search.novels, marks)}});
    } else {
        print_novels(search.novels, marks);
        std::printf("“%s”：读了 %lld 页，%zu 本\n", keyword.c_str(), search.pages_read,
                    search.novels.size());
    }
    return success;
}

}  // namespace

Command search_command() {
    struct Wanted {
        std::string keyword;
        bool title_only = false;
        bool author_only = false;
    };
    auto wanted = std::make_shared<Wanted>();
    return {"search", "Every results page of a search",
            [wanted](CLI::App& command) {
                CLI::Option* title_flag =
                    command.add_flag("--title", wanted->title_only, "Keep titles that hold it");
                command.add_flag("--author", wanted->author_only, "Keep authors that hold it")
                    ->excludes(title_flag);
                command.add_option("KEYWORD", wanted->keyword, "What to search for")->required();
            },
            [wanted](Context& context) {
                // required() only demands that the argument be present; an explicit empty string
                // still reaches this check.
                if (wanted->keyword.empty()) return report_bad_use("the keyword is empty");
                // The keyword becomes GBK text, where a character GBK lacks would become "?" and
                // two keywords that differ would meet.
                if (const std::optional<std::string> character =
                        text::first_not_in_gbk(wanted->keyword))
                    return report_bad_use("the keyword holds " + *character + ", which GBK lacks");
                // With neither flag, the search matches titles and authors alike.
                const int kind = wanted->title_only    ? site::title_only
                                 : wanted->author_only ? site::author_only
                                                       : site::title_or_author;
                return search_site(context, wanted->keyword, kind);
            }};
}

}  // namespace lorevane::cli
