#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "download/file_downloader.h"

namespace lorevane::cli {

// The progress bar on standard error: bytes, total, percent, rate and time left, redrawn at
// most ten times a second.
class ProgressBar {
  public:
    explicit ProgressBar(const download::FileDownloader& downloader);

    void update(bool final = false);

  private:
    const download::FileDownloader& downloader_;
    std::int64_t start_bytes_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point last_draw_{};
};

}  // namespace lorevane::cli
