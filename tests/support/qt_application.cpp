// The application object of a test program that drives the real windows: made before the first
// test and destroyed after the last, by a GoogleTest environment that linking this file
// registers.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

namespace lorevane::testing {
namespace {

class QtApplication : public ::testing::Environment {
  public:
    void SetUp() override { application_ = std::make_unique<QApplication>(argc_, argv_); }
    void TearDown() override { application_.reset(); }

  private:
    int argc_ = 1;
    char name_[16] = "lorevane-test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
};

[[maybe_unused]] auto* const qt_application =
    ::testing::AddGlobalTestEnvironment(new QtApplication);

}  // namespace
}  // namespace lorevane::testing
