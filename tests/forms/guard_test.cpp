// SPDX-License-Identifier: GPL-3.0-or-later
#include "guard.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <new>

#include "failure.h"

namespace velkor {
namespace {

TEST(Guard, AFailureIsReportedWithTheMessageBoxTextAndTheProgramGoesOn) {
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[] { throw IoError(kFileNotFound); }, "File not found."},
        {[] { throw IoError(kUnlistedErrno, EIO); }, "I/O error 5."},
        {[] { throw OutOfMemory(); }, "Out of memory."},
        // No library's text: memory running out is a failure like the others.
        {[] { throw std::bad_alloc(); }, "Out of memory."},
    };
    for (const auto& [handler, text] : cases) {
        std::string reported;
        int after = 0;
        const bool ok = RunGuarded(handler, [&](const std::string& box) { reported = box; });
        ++after;
        EXPECT_FALSE(ok) << text;
        EXPECT_EQ(reported, text);
        EXPECT_EQ(after, 1);
    }
    EXPECT_TRUE(RunGuarded([] {}, [&](const std::string&) { FAIL(); }));
}

TEST(Guard, ApplicationTitleIsTheFileNameUpToItsFirstDotLowerCasedAfterTheFirstCharacter) {
    EXPECT_EQ(ApplicationTitle("/usr/bin/velkor-decoder"), "velkor-decoder");
    EXPECT_EQ(ApplicationTitle("C/VELKORdecoder.exe"), "Velkordecoder");
    EXPECT_EQ(ApplicationTitle("vElKoR.tar.gz"), "velkor");
}

}  // namespace
}  // namespace velkor
