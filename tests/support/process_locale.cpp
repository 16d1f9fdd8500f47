// Every test program takes each locale category from the environment, as the
// window's toolkit does: the test command runs the suites again under
// decimal-comma locales, which no number text may follow.

#include <gtest/gtest.h>

#include <clocale>

namespace {

class ProcessLocale : public ::testing::Environment {
  public:
    void SetUp() override { std::setlocale(LC_ALL, ""); }
};

const auto* const kProcessLocale = ::testing::AddGlobalTestEnvironment(new ProcessLocale);

}  // namespace
