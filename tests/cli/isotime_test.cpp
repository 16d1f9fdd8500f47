#include "isotime.h"

#include <gtest/gtest.h>

#include <string>

namespace velkor {
namespace {

TEST(IsoTime, SecondsSince1970AsUtc) {
    const std::pair<std::int64_t, std::string> cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {1725451200, "2024-09-04T12:00:00Z"},
        {951782400, "2000-02-29T00:00:00Z"},   // leap day of a century divisible by 400
        {4107542399, "2100-02-28T23:59:59Z"},  // 2100 is no leap year
        {4107542400, "2100-03-01T00:00:00Z"},
        {4294967295, "2106-02-07T06:28:15Z"},  // the last unsigned 32-bit satellite time
        {-1, "1969-12-31T23:59:59Z"},
        {253402300799, "9999-12-31T23:59:59Z"},
        {253402300800, "10000-01-01T00:00:00Z"},
        {281474976710, "10889-08-02T05:31:50Z"},  // the last 48-bit millisecond stamp
    };
    for (const auto& [seconds, iso] : cases) {
        char text[kIsoTimeMaxLength];
        EXPECT_EQ(std::string(text, WriteIsoTime(text, seconds)), iso) << seconds;
    }
}

}  // namespace
}  // namespace velkor
