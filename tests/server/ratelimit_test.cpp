// SPDX-License-Identifier: GPL-3.0-or-later
#include "ratelimit.h"

#include <gtest/gtest.h>

namespace velkor::server {
namespace {

TEST(RateLimiter, ABurstThenTheRate) {
    RateLimiter limiter({2, 3});
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.Take("OK1A", 1000)) << i;
    EXPECT_FALSE(limiter.Take("OK1A", 1000));
    EXPECT_TRUE(limiter.Take("DL9X", 1000));  // others have buckets of their own
    EXPECT_FALSE(limiter.Take("OK1A", 1400));
    EXPECT_TRUE(limiter.Take("OK1A", 1500));  // half a second: one more
    EXPECT_FALSE(limiter.Take("OK1A", 1500));
    // A long pause fills the bucket, never past the burst.
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(limiter.Take("OK1A", 100'000)) << i;
    EXPECT_FALSE(limiter.Take("OK1A", 100'000));
    // A clock that goes back refills nothing.
    EXPECT_FALSE(limiter.Take("OK1A", 50'000));
}

TEST(RateLimiter, TheTableOfSendersIsBounded) {
    RateLimiter limiter({1, 2}, 3);
    EXPECT_TRUE(limiter.Take("a", 0));
    EXPECT_TRUE(limiter.Take("b", 0));
    EXPECT_TRUE(limiter.Take("c", 0));
    // Full of senders still sending: a new one waits.
    EXPECT_FALSE(limiter.Take("d", 0));
    // Once their buckets are full again they are forgotten, and room is made.
    EXPECT_TRUE(limiter.Take("d", 5000));
    EXPECT_TRUE(limiter.Take("a", 5000));
}

}  // namespace
}  // namespace velkor::server
