#pragma once

#include <string>
#include <vector>

#include "demo/demo_site.h"

namespace lorevane::testing {

// The demo site of this test program: started on a free port before the first test and stopped
// after the last, by a GoogleTest environment that linking this file registers.
demo::DemoSite& demo_site();

// The request targets the site saw since the last call, "GET " and " HTTP/1.1" stripped; the
// site's request log is emptied.
std::vector<std::string> take_request_targets(demo::DemoSite& site);

}  // namespace lorevane::testing
