#pragma once

#include <string>

// A novel as the site's listing and results pages show it. Texts are GBK, as the page gives them.
namespace lorevane::site {

struct Novel {
    std::string id;           // the rest of the post link after `link_prefix`: the novel's number
    std::string link_prefix;  // the post link up to and including "/post/"
    std::string title;
    std::string author;
    std::string size;
    std::string publisher;
    std::string time;
    std::string synopsis;  // a fragment of the page's markup
};

// The address of the novel's post page.
std::string post_page_address(const Novel& novel);
// The post page of the novel numbered `id` on the site, where a listing row's link leads.
std::string post_page_address(const std::string& site_base_url, const std::string& id);

// The synopsis as a reader sees it: without "&nbsp;" and without blanks (ASCII and
// full-width), its markup read as text.
std::string synopsis_text(const Novel& novel);

}  // namespace lorevane::site
