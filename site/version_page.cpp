/*
 * Reads each version entry from the version page, then picks the largest when it beats the
 * program's own version by more than the threshold. parse_versions feeds newer_version.
 */
#include "site/version_page.h"

#include <algorithm>

#include "pattern/regex_object.h"
#include "site/site_patterns.h"
#include "text/gbk_text.h"

namespace lorevane::site {

std::vector<double> parse_versions(const std::string& page, const KeepGoing& keep_going) {
    pattern::RegexObject regex;
    regex.set_keep_going(keep_going);
    regex.create(version_pattern(), page);
    std::vector<double> listed;
    const int matches = regex.match_count();
    // Matches are numbered from 1, and group 1 holds the number's text.
    for (int match = 1; match <= matches; ++match) {
        listed.push_back(text::number_value(regex.submatch_text(match, 1)));
    }
    return listed;
}

std::optional<double> newer_version(const std::vector<double>& listed, double program_version) {
    if (listed.empty()) return std::nullopt;
    const double latest = *std::max_element(listed.begin(), listed.end());
    // Example: the list {1.2, 1.5} checked against 1.4 gives 1.5. Checked against 1.5, the
    // difference of 0 is not above the threshold, so the result is none.
    if (latest - program_version > newer_version_threshold) return latest;
    return std::nullopt;
}

}  // namespace lorevane::site
