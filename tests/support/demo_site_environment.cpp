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

}  // namespace lorevane::testing
