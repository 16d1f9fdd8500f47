#include "guard.h"

#include <gtest/gtest.h>

#include "failure.h"

namespace velkor {
namespace {

TEST(Guard, AFailureIsReportedWithTheMessageBoxTextAndTheProgramGoesOn) {
    std::string reported;
    int after = 0;
    const bool ok = RunGuarded([] { throw IoError(kFileNotFound); },
                               [&](const std::string& text) { reported = text; });
    ++after;
    EXPECT_FALSE(ok);
    EXPECT_EQ(reported, "File not found.");
    EXPECT_EQ(after, 1);
    EXPECT_TRUE(RunGuarded([] {}, [&](const std::string&) { FAIL(); }));
}

TEST(Guard, ApplicationTitleIsTheFileNameUpToItsFirstDotLowerCasedAfterTheFirstCharacter) {
    EXPECT_EQ(ApplicationTitle("/usr/bin/velkor-decoder"), "velkor-decoder");
    EXPECT_EQ(ApplicationTitle("C/VELKORdecoder.exe"), "Velkordecoder");
    EXPECT_EQ(ApplicationTitle("vElKoR.tar.gz"), "velkor");
}

}  // namespace
}  // namespace velkor
