// SPDX-License-Identifier: GPL-3.0-or-later
#include "backoff.h"

#include <gtest/gtest.h>

#include <vector>

namespace velkor {
namespace {

using std::chrono::milliseconds;

// Next() yields the wait for the failure just met and moves the state on, so the order of calls is
// what is checked. Each list repeats its final wait, which shows that the growth stops there:
// 16000 doubles to 32000 and is cut to 30000, then stays. When first is above last, the cap
// applies only from the second wait on, so 100 is followed by 50.
TEST(Backoff, WaitsDoubleAfterEachFailureUpToTheLast) {
    struct Case {
        const char* name;
        milliseconds first, last;
        std::vector<long> waits;  // ms, one per failure in a row
    };
    const Case cases[] = {
        {"the receiver's defaults",
         milliseconds(2000),
         milliseconds(30000),
         {2000, 4000, 8000, 16000, 30000, 30000}},
        {"the submitter's defaults",
         milliseconds(2000),
         milliseconds(300000),
         {2000, 4000, 8000, 16000, 32000, 64000, 128000, 256000, 300000, 300000}},
        {"last a power of two of first", milliseconds(10), milliseconds(40), {10, 20, 40, 40}},
        {"first and last the same", milliseconds(500), milliseconds(500), {500, 500, 500}},
        {"first above last: the first wait is first",
         milliseconds(100),
         milliseconds(50),
         {100, 50, 50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Backoff backoff(c.first, c.last);
        for (const long wait : c.waits) EXPECT_EQ(backoff.Next().count(), wait);
    }
}

// Three failures use up 2000, 4000 and 8000 ms, so without the Reset() the fourth wait would be
// 16000.
TEST(Backoff, ASuccessStartsAgainFromTheFirstWait) {
    Backoff backoff(milliseconds(2000), milliseconds(30000));
    backoff.Next();
    backoff.Next();
    backoff.Next();
    backoff.Reset();
    EXPECT_EQ(backoff.Next().count(), 2000);
    EXPECT_EQ(backoff.Next().count(), 4000);
    backoff.Reset();
    backoff.Reset();  // twice is once
    EXPECT_EQ(backoff.Next().count(), 2000);
}

}  // namespace
}  // namespace velkor
