/*
 * Prints one listing page of a site category, either as aligned rows with a footer line or as one
 * JSON document. The run lambda resolves the category by name or number and checks the page number
 * before list_page fetches the page. list_page takes the page count from the page's last-page link
 * or, when there is none, from a second request for the category's first page. It then reads the
 * history marks for the listed novels, so each row shows whether that novel was downloaded.
 */
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "command.h"
#include "command_output.h"
#include "novel_list.h"
#include "site/categories.h"
#include "site/listing.h"
#include "stop_signal.h"
#include "text/gbk_text.h"

namespace lorevane::cli {
namespace {

const site::Category* find_category(const std::string& value) {
    for (const site::Category& category : site::categories) {
        // Matches the exact name or the number as decimal text, e.g. "23" finds category 23.
        if (value == category.name || value == text::decimal(category.number)) return &category;
    }
    return nullptr;
}

// The page alone when its last-page link gives the category's page count, as every page of a
// listing does; else the category's first page too, for the count.
int list_page(Context& context, const site::Category& category, long long page) {
    const site::Reader& reader = context.reader;
    const std::string& base = reader.site_base_url();
    const std::string address =
        site::listing_page_address(base, category.number, text::decimal(page));
    const site::ListingPage listing = reader.listing_page(address);
    if (const std::optional<int> code = report_no_page(listing.answer, address)) return *code;
    if (stop_signal()) return interrupted;
    // Zero is only held until the count request below replaces it.
    long long pages = listing.last_page.value_or(0);
    if (!listing.last_page) {
        const std::string first_address = site::category_address(base, category.number);
        const site::PageCount count = reader.page_count(first_address);
        // A failure of the second request ends the command just as a failure of the first one
        // would.
        if (const std::optional<int> code = report_no_page(count.answer, first_address))
            return *code;
        if (stop_signal()) return interrupted;
        pages = count.pages;
    }
    const std::string name(category.name);
    // A page past the count is refused only when it is also empty; e.g. page 9 of 8 with no novels
    // gives not_there, while a non-empty page is printed anyway.
    if (page > pages && listing.novels.empty()) {
        std::fprintf(stderr, "lorevane-cli: %s 没有第 %lld 页（共 %lld 页）\n", name.c_str(), page,
                     pages);
        return not_there;
    }
    // The marks of the whole page are read at once, for both output forms.
    const Marks marks = novels::page_marks(context.marks_history(), base, listing.novels);
    if (context.options.json) {
        print_json({{"category", category.number},
                    {"page", page},
                    {"pages", pages},
                    {"novels", novels_json(listing.novels, marks)}});
    } else {
        print_novels(listing.novels, marks);
        std::printf("%s 第 %lld/%lld 页，%zu 本\n", name.c_str(), page, pages,
                    listing.novels.size());
    }
    return success;
}

}  // namespace

Command list_command() {
    struct Wanted {
        std::string category;
        // The default is kept as text so it goes through the same parsing and range check as a
        // given page.
        std::string page = "1";
    };
    auto wanted = std::make_shared<Wanted>();
    return {"list", "One listing page of a category",
            [wanted](CLI::App& command) {
                command
                    .add_option("CATEGORY", wanted->category,
                                "Its number (23) or its name (都市·娱乐)")
                    ->required();
                command.add_option("PAGE", wanted->page, "The page, from 1 (default 1)");
            },
            [wanted](Context& context) {
                const site::Category* category = find_category(wanted->category);
                if (category == nullptr) {
                    return report_bad_use("no such category: " + wanted->category +
                                          " (lorevane-cli categories lists them)");
                }
                const std::optional<std::int64_t> page = text::whole_number(wanted->page);
                // Anything that is not a whole number from 1 to site::max_pages, such as "0", "-2"
                // or "x", is a usage error.
                if (!page || *page < 1 || *page > site::max_pages)
                    return report_bad_use("PAGE is a whole number from 1: " + wanted->page);
                return list_page(context, *category, *page);
            }};
}

}  // namespace lorevane::cli
