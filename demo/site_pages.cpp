/*
 * Renders each page of the demo site as one HTML string and hands it to encode, which turns it
 * into the reply's bytes in the page's charset. Every page except the version page opens with
 * page_start (doctype, charset meta, header, category nav, search form) and closes with
 * finish_page, so those two must bracket the content in that order. Listings and search results
 * share append_novel for each novel's block, and each has its own pager builder. Post, listing and
 * search pages first pass each novel through in_edition, so the times shown follow the archive
 * edition. Every link is absolute and built from the base URL given to the public function.
 */
#include "demo/site_pages.h"

#include <algorithm>
#include <vector>

#include "demo/novel_archive.h"
#include "text/gbk_text.h"

namespace lorevane::demo {

namespace {

// Replaces the five characters that HTML gives meaning to with entities and copies every other
// byte unchanged, so multibyte UTF-8 passes through intact. In this file it is applied only to the
// search keyword that the results page echoes back.
std::string escape_html(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Keeps the unreserved ASCII set (letters, digits, - _ . ~) and escapes every other byte
// separately, so a Chinese keyword becomes one escape per UTF-8 byte. The byte is cast to unsigned
// first, so values from 128 to 255 are tested and escaped as such rather than as negatives.
std::string percent_encode(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                           (byte >= '0' && byte <= '9') || c == '-' || c == '_' || c == '.' ||
                           c == '~';
        if (plain) {
            out += c;
        } else {
            text::append_percent_escaped(out, byte);
        }
    }
    return out;
}

std::string number(int value) {
    return std::to_string(value);
}

// Builds everything up to and including the opening of the main div. The nav repeats every
// category from categories() in table order. The charset meta names the charset that encode will
// later use for the body, so callers must pass the same value to both.
std::string page_start(std::string_view base, std::string_view title, PageCharset charset) {
    const std::string b(base);
    std::string out =
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=";
    out += charset == PageCharset::gbk ? "gbk" : "utf-8";
    out += "\" />\n<title>";
    out += title;
    out += " - 书苑演示站</title>\n</head>\n<body>\n<div id=\"header\"><a href=\"" + b +
           "/\">书苑演示站</a></div>\n<div id=\"nav\">";
    // One blank between the links: two would look like the pager to the page-link pattern.
    for (const Category& category : categories()) {
        out += " <a href=\"" + b + "/sort/" + number(category.number) + "\">";
        out += category.name;
        out += "</a>";
    }
    out += "</div>\n<form id=\"search\" action=\"" + b +
           "/index.php\" method=\"get\"><input type=\"text\" name=\"keyword\" /> "
           "<input type=\"submit\" value=\"搜索\" /></form>\n<div id=\"main\">\n";
    return out;
}

void finish_page(std::string& html) {
    html += "</div>\n<div id=\"footer\">本站书目均为虚构，仅供演示。</div>\n</body>\n</html>\n";
}

// GBK pages are converted from the UTF-8 markup by text::to_gbk. UTF-8 pages keep their bytes but
// gain a CR before each LF, so "a\nb" becomes "a\r\nb". The reserve leaves room for one added CR
// per 16 bytes before the string has to grow. Only the not-found page passes a status other than
// the default 200.
Reply encode(std::string html, PageCharset charset, int status = 200) {
    Reply reply;
    reply.status = status;
    if (charset == PageCharset::gbk) {
        reply.content_type = "text/html; charset=gbk";
        reply.body = text::to_gbk(html);
    } else {
        reply.content_type = "text/html; charset=utf-8";
        reply.body.reserve(html.size() + html.size() / 16);
        for (const char c : html) {
            if (c == '\n') reply.body += '\r';
            reply.body += c;
        }
    }
    return reply;
}

// An unknown category number falls back to GBK, which is also the charset of the home, search and
// not-found pages.
PageCharset charset_of(int category_number) {
    const Category* category = find_category(category_number);
    return category == nullptr ? PageCharset::gbk : category->charset;
}

std::string post_address(std::string_view base, const Novel& novel) {
    return std::string(base) + "/post/" + number(novel.id);
}

// One novel as listings and search results show it, in a list with `list_attribute`.
void append_novel(std::string& out, std::string_view base, const Novel& novel,
                  std::string_view list_attribute = "id=\"plist\"") {
    // The category must exist, because its name is read through the pointer without a check, and
    // sub_names.at throws if sub_category is outside 0 and 1. Sub-category and publisher links
    // count from 1, so sub_category 0 links to ?sub=1 and publisher_number 4 links to /user/5.
    const Category* category = find_category(novel.category);
    const std::string b(base);
    const std::string post = post_address(base, novel);
    const std::string sort = b + "/sort/" + number(novel.category);
    out += "<dl " + std::string(list_attribute) + ">\n<dt><a href=\"" + post + "\">《" +
           novel.title + "》" + novel.title_note + "作者：" + novel.author + "</a></dt>\n";
    // The synopsis is inserted without escaping because it is already an HTML fragment. Its "\n"
    // line breaks stay inside the dd element.
    out += "<dd class=\"des\">\n【TXT大小】：" + novel.size + "\n【内容简介】：" + novel.synopsis +
           "</dd>\n";
    out += "<dd>\n分类：\n<a href=\"" + sort + "\">" + std::string(category->name) + "</a>\n";
    out += "&nbsp; <a href=\"" + sort + "?sub=" + number(novel.sub_category + 1) + "\">" +
           std::string(category->sub_names.at(static_cast<std::size_t>(novel.sub_category))) +
           "</a> &nbsp;&nbsp;&nbsp;发布者：<a href=\"" + b + "/user/" +
           number(novel.publisher_number + 1) + "\" >" + novel.publisher +
           "</a>&nbsp;&nbsp;&nbsp;时间：" + novel.time + "<div align=\"right\"><a href=\"" + post +
           "\" class=\"vw\">查看全文</a></div></dd>\n</dl>\n";
}

// Opens with "<em>page/last</em>". In last_page_link style it then links the last page as 尾页, then
// a window of up to two pages on each side of the current one, then 下一页 after two blanks unless
// this is the last page. Page 5 of 8 gives 尾页 8, then 3 4 6 7, then 下一页 to 6. Page 1 of 8 gives 2
// 3 and 下一页 to 2.
std::string listing_pager(std::string_view base, const Category& category, int page) {
    const std::string prefix = std::string(base) + "/sort/" + number(category.number) + "/page/";
    const int last = category.page_count;
    std::string out = "<div class=\"pagelink\"><em>" + number(page) + "/" + number(last) + "</em>";
    if (category.pagination == Pagination::last_page_link) {
        out += " <a href=\"" + prefix + number(last) + "\" title=\"尾页\">尾页</a>";
        for (int j = std::max(1, page - 2); j <= std::min(last, page + 2); ++j) {
            if (j != page) out += " <a href=\"" + prefix + number(j) + "\">" + number(j) + "</a>";
        }
        if (page < last) out += "  <a href=\"" + prefix + number(page + 1) + "\">下一页</a>";
    } else {
        // Every page is linked; only the last link is set off by two blanks.
        for (int j = 1; j < last; ++j) {
            out += " <a href=\"" + prefix + number(j) + "\">" + number(j) + "</a>";
        }
        // With one page the loop adds nothing and the pager holds only "  1". With three pages it
        // holds " 1 2  3".
        out += "  <a href=\"" + prefix + number(last) + "\">" + number(last) + "</a>";
    }
    out += " </div>\n";
    return out;
}

// Always uses the last-page-link shape but links every page rather than a window around the
// current one. The keyword is percent-encoded so the links carry its raw UTF-8 bytes. Three result
// pages give 尾页 3, then 1 2 3.
std::string search_pager(std::string_view base, std::string_view keyword, int page, int last) {
    const std::string prefix =
        std::string(base) + "/?keyword=" + percent_encode(keyword) + "&page=";
    std::string out = "<div class=\"pagelink\"><em>" + number(page) + "/" + number(last) + "</em>";
    out += " <a href=\"" + prefix + number(last) + "\" title=\"尾页\">尾页</a>";
    for (int j = 1; j <= last; ++j) {
        out += " <a href=\"" + prefix + number(j) + "\">" + number(j) + "</a>";
    }
    out += " </div>\n";
    return out;
}

}  // namespace

// Lists each category with its page count, and is always served in GBK whatever charset the
// category pages use.
Reply home_page(std::string_view base_url) {
    std::string html = page_start(base_url, "首页", PageCharset::gbk);
    html += "<h2>小说分类</h2>\n<ul id=\"sorts\">\n";
    for (const Category& category : categories()) {
        html += "<li><a href=\"" + std::string(base_url) + "/sort/" + number(category.number) +
                "\">" + std::string(category.name) + "</a>（共 " + number(category.page_count) +
                " 页）</li>\n";
    }
    html += "</ul>\n";
    finish_page(html);
    return encode(std::move(html), PageCharset::gbk);
}

Reply listing_page(std::string_view base_url, const Category& category, int page,
                   ListingMarkup markup, int edition) {
    // The changed markup only swaps the list's id for a class; the rest of each entry stays as
    // append_novel writes it.
    const std::string_view list_attribute =
        markup == ListingMarkup::current ? "id=\"plist\"" : "class=\"booklist\"";
    std::string title(category.name);
    title += " 第" + number(page) + "页";
    std::string html = page_start(base_url, title, category.charset);
    html += "<h2>" + std::string(category.name) + "</h2>\n";
    // Page k covers indices (k-1)*15 to (k-1)*15+14, so page 2 covers 15 to 29. novel_at returns
    // nothing past the category's last novel, so a final page may hold fewer than 15.
    const int first = (page - 1) * novels_per_page;
    for (int index = first; index < first + novels_per_page; ++index) {
        if (const auto novel = novel_at(category, index)) {
            append_novel(html, base_url, in_edition(*novel, edition), list_attribute);
        }
    }
    html += listing_pager(base_url, category, page);
    finish_page(html);
    return encode(std::move(html), category.charset);
}

Reply post_page(std::string_view base_url, const Novel& listed, int edition) {
    const Novel novel = in_edition(listed, edition);
    const PageCharset charset = charset_of(novel.category);
    const std::string b(base_url);
    const std::string id = number(novel.id);
    std::string html = page_start(base_url, novel.title, charset);
    html += "<div id=\"post\">\n<h1>《" + novel.title + "》" + novel.title_note + "</h1>\n";
    html += "<p class=\"info\">作者：" + novel.author + "&nbsp;&nbsp;大小：" + novel.size +
            "&nbsp;&nbsp;发布者：" + novel.publisher + "&nbsp;&nbsp;时间：" + novel.time + "</p>\n";
    html += "<div class=\"cover\">\n";
    const std::string png = b + "/covers/" + id + ".png";
    const std::string jpeg = b + "/covers/" + id + ".jpg";
    // The JPEG link with target _blank is written before the PNG image, so the shape both shows
    // the link first. Shape 1's img puts src before title, and shape 2's puts title before src.
    // Only none gets the no-cover paragraph.
    if (novel.cover == CoverShape::link_target || novel.cover == CoverShape::both) {
        html += "<p><a href=\"" + jpeg + "\" target=\"_blank\"><img title=\"点击查看原图\" src=\"" +
                jpeg + "\" alt=\"" + novel.title + "\" /></a></p>\n";
    }
    if (novel.cover == CoverShape::image_src || novel.cover == CoverShape::both) {
        html += "<p><img src=\"" + png + "\" title=\"点击查看原图\" alt=\"" + novel.title +
                "\" /></p>\n";
    }
    if (novel.cover == CoverShape::none) html += "<p class=\"nocover\">暂无封面</p>\n";
    html += "</div>\n<div class=\"intro\">" + novel.synopsis + "</div>\n</div>\n";
    finish_page(html);
    return encode(std::move(html), charset);
}

Reply search_page(std::string_view base_url, std::string_view keyword, int page, int edition) {
    const std::string shown = escape_html(keyword);
    std::string html = page_start(base_url, "搜索结果", PageCharset::gbk);
    // With an empty keyword no search is run and no total is shown, only the prompt.
    if (keyword.empty()) {
        html += "<p class=\"noresult\">请输入要搜索的书名或作者。</p>\n";
        finish_page(html);
        return encode(std::move(html), PageCharset::gbk);
    }
    const std::vector<Novel> found = search(keyword);
    const int total = static_cast<int>(found.size());
    // Rounds up: 23 results give (23 + 9) / 10 = 3 pages, and 0 results give 0 pages.
    const int pages = (total + results_per_page - 1) / results_per_page;
    html += "<h2>搜索“" + shown + "”的结果</h2>\n<p class=\"total\">共找到 " + number(total) +
            " 部小说</p>\n";
    if (total == 0) html += "<p class=\"noresult\">没有找到与“" + shown + "”有关的小说。</p>\n";
    // A page outside 1 to pages lists nothing, while the heading and total are still shown. Page 3
    // of 23 results lists indices 20 to 22.
    if (page >= 1 && page <= pages) {
        const int first = (page - 1) * results_per_page;
        const int end = std::min(total, first + results_per_page);
        for (int i = first; i < end; ++i) {
            append_novel(html, base_url,
                         in_edition(found.at(static_cast<std::size_t>(i)), edition));
        }
    }
    // The pager appears only when there is more than one page. clamp keeps its current page in
    // range, so page 0 or 9 of a three-page search is shown as 1 or 3.
    if (pages > 1) html += search_pager(base_url, keyword, std::clamp(page, 1, pages), pages);
    finish_page(html);
    return encode(std::move(html), PageCharset::gbk);
}

Reply not_found_page(std::string_view base_url) {
    std::string html = page_start(base_url, "页面不存在", PageCharset::gbk);
    html += "<h2>404 页面不存在</h2>\n<p>您要找的页面不存在，<a href=\"" + std::string(base_url) +
            "/\">返回首页</a>。</p>\n";
    finish_page(html);
    return encode(std::move(html), PageCharset::gbk, 404);
}

// The title is inserted without escaping, so any "/" or ".." in it becomes part of the path.
// archive_extension supplies the extension with its dot.
std::string archive_path(const Novel& novel, bool mirror) {
    return (mirror ? "/mirror/" : "/files/") + number(novel.id) + "/" + novel.title +
           std::string(archive_extension(novel));
}

Reply download_page(std::string_view base_url, const Novel& novel) {
    const PageCharset charset = charset_of(novel.category);
    const std::string b(base_url);
    std::string html = page_start(base_url, novel.title + " 下载", charset);
    html += "<div id=\"download\">\n<h1>《" + novel.title + "》下载</h1>\n<p>大小：" + novel.size +
            "</p>\n<div class=\"downlist\">";
    html += "<span class=\"downfile\"><a href=\"" + b + archive_path(novel) +
            "\" target=\"_blank\">线路一</a></span>";
    // single_link_id is the only novel that gets just the /files/ link; every other novel also
    // gets the /mirror/ link.
    if (novel.id != single_link_id) {
        html += "<span class=\"downfile\"><a href=\"" + b + archive_path(novel, true) +
                "\" target=\"_blank\">线路二</a></span>";
    }
    html += "</div>\n</div>\n";
    finish_page(html);
    return encode(std::move(html), charset);
}

// Built without page_start or finish_page, so it has no site nav or footer. The offered version,
// when given, comes first, above the released versions in their array order.
Reply releases_page(std::string_view offered_version) {
    std::string html =
        "<!DOCTYPE html>\n<html>\n<head>\n"
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\" />\n"
        "<title>Lorevane 版本发布</title>\n</head>\n<body>\n<h1>Lorevane 版本发布</h1>\n";
    const auto entry = [&html](std::string_view version, std::string_view note) {
        html += "<div class=\"sdm_download_item\"><div class=\"sdm_download_title\">版本号：";
        html += version;
        html += "</div></div><div style=\"clear:both;\"></div>\n<p>";
        html += note;
        html += "</p>\n";
    };
    if (!offered_version.empty()) entry(offered_version, "新版本。");
    for (const std::string_view version : released_versions) entry(version, "已发布。");
    html += "</body>\n</html>\n";
    return encode(std::move(html), PageCharset::gbk);
}

}  // namespace lorevane::demo
