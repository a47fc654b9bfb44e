#pragma once

#include "demo/demo_site.h"

namespace lorevane::testing {

// The demo site of this test program: started on a free port before the first test and stopped
// after the last, by a GoogleTest environment that linking this file registers.
demo::DemoSite& demo_site();

}  // namespace lorevane::testing
