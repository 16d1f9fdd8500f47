// SPDX-License-Identifier: GPL-3.0-or-later
// A SiDS submission's body as the server reads it: the form parsed by the
// HTTP library, then checked field by field. Nothing may crash, and whatever
// is taken must be within the bounds the checks promise.

#include <httplib.h>

#include <cmath>
#include <string>

#include "submission.h"
#include "support.h"

namespace velkor::fuzz {
namespace {

// A fixed clock, passed as the current time, so the same input gets the same verdict on every run
// and a saved crash can be replayed.
constexpr std::int64_t kNow = 1'725'408'022'000;

// Empty text passes, which is why the station below is also checked for being empty while the
// version is not.
bool IsPrintable(const std::string& text) {
    for (const char c : text) {
        // Bytes from 0x80 up are refused whether char is signed or not: they are negative and
        // below 0x20 in the one case, above 0x7E in the other.
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

}  // namespace
}  // namespace velkor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velkor;
    const std::string body(reinterpret_cast<const char*>(data), size);
    httplib::Params params;
    httplib::detail::parse_query_text(body, params);
    server::SubmissionRules rules;
    // With a single number allowed, the check on an accepted submission can be an exact
    // comparison.
    rules.norads = {99999};
    rules.maxFrameBytes = 256;
    const auto checked = server::CheckSubmission(
        [&params](std::string_view name) -> std::optional<std::string_view> {
            // The lookup hands out views into `params`, so `params` must stay alive and unchanged
            // while CheckSubmission runs.
            const auto found = params.find(std::string(name));
            if (found == params.end()) return std::nullopt;
            return std::string_view(found->second);
        },
        rules, fuzz::kNow);
    // The result holds either the reason for a refusal or the submission taken. A refusal ends the
    // run here, once its reason is known to be a single line with some text.
    if (const auto* reason = std::get_if<std::string>(&checked)) {
        FUZZ_CHECK(!reason->empty() && reason->find('\n') == std::string::npos);
        return 0;
    }
    const auto& submission = std::get<store::Submission>(checked);
    const auto& reception = submission.reception;
    FUZZ_CHECK(submission.norad == 99999);
    FUZZ_CHECK(!submission.frame.empty() && submission.frame.size() <= rules.maxFrameBytes);
    FUZZ_CHECK(!reception.station.empty() && reception.station.size() <= server::kMaxCallsign &&
               fuzz::IsPrintable(reception.station));
    // Only the future is bounded: a skew of 5 minutes would allow up to kNow + 300,000 ms. The
    // minutes are widened to 64 bits before the multiplication.
    FUZZ_CHECK(reception.timeMs <= fuzz::kNow + std::int64_t{rules.clockSkewMinutes} * 60'000);
    // A NaN fails these comparisons too, so a coordinate that is not a number breaks the invariant
    // like one out of range.
    FUZZ_CHECK(std::abs(reception.latitude) <= 90 && std::abs(reception.longitude) <= 180);
    FUZZ_CHECK(!reception.azimuth || (*reception.azimuth >= 0 && *reception.azimuth <= 360));
    FUZZ_CHECK(!reception.elevation || std::abs(*reception.elevation) <= 90);
    FUZZ_CHECK(reception.version.size() <= 64 && fuzz::IsPrintable(reception.version));
    return 0;
}
