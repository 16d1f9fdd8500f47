// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Rates per sender: each key (a station's callsign, an address) has a bucket
// of `burst` submissions that refills at `perSecond`. The table is bounded:
// when it is full, the buckets that are full again are forgotten (they are
// the same as new ones), and past that the new sender is refused.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace velkor::server {

struct Rate {
    double perSecond = 0;
    double burst = 0;
};

class RateLimiter {
  public:
    explicit RateLimiter(Rate rate, std::size_t mostKeys = 100'000)
        : rate_(rate), mostKeys_(mostKeys) {}

    // Takes one submission from `key`'s bucket at time `nowMs`; false when it
    // is empty.
    bool Take(std::string_view key, std::int64_t nowMs);

  private:
    struct Bucket {
        double tokens;
        std::int64_t updatedMs;
    };

    double Refilled(const Bucket& bucket, std::int64_t nowMs) const;
    void ForgetFull(std::int64_t nowMs);

    Rate rate_;
    std::size_t mostKeys_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace velkor::server
