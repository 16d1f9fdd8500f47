// SPDX-License-Identifier: GPL-3.0-or-later
// Every test program takes the number categories of its locale (LC_NUMERIC,
// LC_MONETARY) from the environment, as the window's toolkit takes every
// category: the test command runs the suites again under decimal-comma
// locales, which no text may follow. The other categories stay C, so that
// messages of the system are the ones the tests expect.

#include <gtest/gtest.h>

#include <clocale>

namespace {

class ProcessLocale : public ::testing::Environment {
  public:
    void SetUp() override {
        std::setlocale(LC_NUMERIC, "");
        std::setlocale(LC_MONETARY, "");
    }
};

const auto* const kProcessLocale = ::testing::AddGlobalTestEnvironment(new ProcessLocale);

}  // namespace
