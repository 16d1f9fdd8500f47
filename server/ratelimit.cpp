// SPDX-License-Identifier: GPL-3.0-or-later
#include "ratelimit.h"

#include <algorithm>

namespace velkor::server {

// Counts submissions with buckets that no timer refills: Refilled works out what a bucket would
// hold now, and Take stores that and spends one token, under mutex_.
double RateLimiter::Refilled(const Bucket& bucket, std::int64_t nowMs) const {
    const double seconds =
        static_cast<double>(std::max<std::int64_t>(nowMs - bucket.updatedMs, 0)) / 1000;
    return std::min(rate_.burst, bucket.tokens + seconds * rate_.perSecond);
}

void RateLimiter::ForgetFull(std::int64_t nowMs) {
    std::erase_if(buckets_,
                  [&](const auto& entry) { return Refilled(entry.second, nowMs) >= rate_.burst; });
}

bool RateLimiter::Take(std::string_view key, std::int64_t nowMs) {
    const std::lock_guard lock(mutex_);
    auto found = buckets_.find(std::string(key));
    if (found == buckets_.end()) {
        if (buckets_.size() >= mostKeys_) ForgetFull(nowMs);
        if (buckets_.size() >= mostKeys_) return false;
        found = buckets_.emplace(key, Bucket{rate_.burst, nowMs}).first;
    }
    Bucket& bucket = found->second;
    bucket.tokens = Refilled(bucket, nowMs);
    // Not moved back when the clock is, or the same stretch of time would be refilled twice.
    bucket.updatedMs = std::max(bucket.updatedMs, nowMs);
    // Fractions are kept: at 20 a second, an empty bucket holds 0.5 after 25 ms and still refuses.
    if (bucket.tokens < 1) return false;
    bucket.tokens -= 1;
    return true;
}

}  // namespace velkor::server
