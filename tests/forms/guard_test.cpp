// SPDX-License-Identifier: GPL-3.0-or-later
#include "guard.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <new>

#include "failure.h"

namespace velkor {
namespace {

TEST(Guard, AFailureIsReportedWithTheMessageBoxTextAndTheProgramGoesOn) {
    const struct {
        // The name of the case, which SCOPED_TRACE adds to any failure reported while its handler
        // runs.
        const char* what;
        std::function<void()> handler;
        const char* text;
    } cases[] = {
        {"a missing file", [] { throw IoError(kFileNotFound); }, "File not found."},
        {"an unlisted errno", [] { throw IoError(kUnlistedErrno, EIO); }, "I/O error 5."},
        {"our out of memory", [] { throw OutOfMemory(); }, "Out of memory."},
        // No library's text: memory running out is a failure like the others.
        {"std::bad_alloc", [] { throw std::bad_alloc(); }, "Out of memory."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string reported;
        int after = 0;
        // False means the handler threw: the exception is swallowed, and its text reaches the
        // callback instead. A handler that returns normally gives true, and the callback must then
        // stay silent, which the FAIL after the loop checks.
        const bool ok = RunGuarded(c.handler, [&](const std::string& box) { reported = box; });
        ++after;
        EXPECT_FALSE(ok);
        EXPECT_EQ(reported, c.text);
        EXPECT_EQ(after, 1);
    }
    EXPECT_TRUE(RunGuarded([] {}, [&](const std::string&) { FAIL(); }));
}

TEST(Guard, ApplicationTitleIsTheFileNameUpToItsFirstDotLowerCasedAfterTheFirstCharacter) {
    EXPECT_EQ(ApplicationTitle("/usr/bin/velkor-decoder"), "velkor-decoder");
    // The folder goes first, then the name is cut at its first dot. The first character keeps its
    // case while the rest are lowered, so VELKORdecoder becomes Velkordecoder.
    EXPECT_EQ(ApplicationTitle("C/VELKORdecoder.exe"), "Velkordecoder");
    EXPECT_EQ(ApplicationTitle("vElKoR.tar.gz"), "velkor");
}

}  // namespace
}  // namespace velkor
