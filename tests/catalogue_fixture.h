#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/novel_row.h"
#include "net/session.h"
#include "novels/novel_list.h"
#include "support/demo_site_environment.h"
#include "support/recording_window_operations.h"
#include "ui/control_names.h"

namespace lorevane::testing {

namespace main_controls = ui::main_controls;

// The catalogue over the recording window operations, aimed at the test program's demo site,
// whose request log starts empty for each test. The list's current-row-changed event shows the
// novel's details, as in the program.
class CatalogueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        site.clear_request_log();
        aim_at(site.base_url());
    }

    void aim_at(const std::string& base_url) {
        catalogue =
            std::make_unique<catalogue::Catalogue>(ops, novels, session, base_url, placeholder);
        ops.on_current_row_changed([this] { catalogue->current_row_changed(); });
    }

    // Appends a novel to the list as a load of the list would.
    void append(const site::Novel& novel) {
        catalogue::append_novel(ops, novels, novels.latest_load(), novel);
    }

    // The request targets the site saw since the last call, "GET " and " HTTP/1.1" stripped.
    std::vector<std::string> fetched() { return testing::take_request_targets(site); }

    const text::Bytes placeholder = {'p', 'l', 'a', 'c', 'e'};
    demo::DemoSite& site = demo_site();
    RecordingWindowOperations ops;
    net::Session session{ops.pending_messages_waiter()};
    novels::NovelList novels;
    std::unique_ptr<catalogue::Catalogue> catalogue;
};

}  // namespace lorevane::testing
