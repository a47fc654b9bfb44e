/*
 * Draws one status line for a FileDownloader on standard error. It rewrites the line in place with
 * a carriage return and clears the rest of the line. The rate counts only the bytes fetched since
 * the bar was made, so a resumed download does not look faster than it is.
 */
#include "progress_bar.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "text/amount_text.h"
#include "text/gbk_text.h"

namespace lorevane::cli {

ProgressBar::ProgressBar(const download::FileDownloader& downloader)
    : downloader_(downloader), start_bytes_(downloader.downloaded_bytes()) {}

void ProgressBar::update(bool final) {
    const auto now = std::chrono::steady_clock::now();
    // last_draw_ starts at the clock's epoch, so the first call always draws; a final call draws
    // even inside the 100 ms window.
    if (!final && now - last_draw_ < std::chrono::milliseconds(100)) return;
    last_draw_ = now;
    const std::int64_t done = downloader_.downloaded_bytes();
    const std::int64_t total = downloader_.total_bytes();
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // For example, 10 MB already present at construction and 20 MB after 5 s gives (20 − 10) / 5 =
    // 2 MB/s.
    const double rate = seconds > 0 ? static_cast<double>(done - start_bytes_) / seconds : 0.0;
    constexpr int width = 30;
    const std::int64_t percent = downloader_.percent_done();
    // With width 30, 50% fills 50 * 30 / 100 = 15 '#' and leaves 15 '-'.
    const int filled = static_cast<int>(std::clamp<std::int64_t>(percent, 0, 100) * width / 100);
    std::string line = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(width - filled), '-') + "] " +
                       text::data_size_text(static_cast<double>(done));
    if (total > 0) line += " / " + text::data_size_text(static_cast<double>(total));
    line += "  " + text::decimal(percent) + "%  " + text::data_size_text(rate) + "/s";
    if (total > done && rate > 0) {
        // Seconds left are printed as minutes:seconds, so 125 s shows "02:05". Minutes past 99
        // simply widen the field.
        const auto left = static_cast<long long>(static_cast<double>(total - done) / rate);
        char eta[32];
        std::snprintf(eta, sizeof eta, "  %02lld:%02lld left", left / 60, left % 60);
        line += eta;
    }
    // \033[K erases whatever a longer earlier line left to the right.
    std::fprintf(stderr, "%s\033[K", line.c_str());
    if (final) std::fprintf(stderr, "\n");
}

}  // namespace lorevane::cli
