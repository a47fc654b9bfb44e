/*
 * Registers a GoogleTest environment that starts the demo site with start(0) before the tests and
 * stops it after them. It gives tests that site and the request targets it logged.
 */
#include "support/demo_site_environment.h"

#include <gtest/gtest.h>

namespace lorevane::testing {
namespace {

class DemoSiteEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { ASSERT_TRUE(site.start(0)) << "the demo site could not listen"; }
    void TearDown() override { site.stop(); }

    demo::DemoSite site;
};

// GoogleTest owns the environment; demo_site() keeps this file in every program that uses it.
DemoSiteEnvironment* const environment =
    static_cast<DemoSiteEnvironment*>(::testing::AddGlobalTestEnvironment(new DemoSiteEnvironment));

}  // namespace

demo::DemoSite& demo_site() {
    return environment->site;
}

std::vector<std::string> take_request_targets(demo::DemoSite& site) {
    std::vector<std::string> targets;
    for (const std::string& line : site.request_log()) {
        // A log line has the form "METHOD target VERSION", so the target runs from after the first
        // space to the last one. For example, "GET /a b HTTP/1.1" gives start 4 and last space 8,
        // which yields "/a b".
        const auto start = line.find(' ') + 1;
        targets.push_back(line.substr(start, line.rfind(' ') - start));
    }
    site.clear_request_log();
    return targets;
}

}  // namespace lorevane::testing
