// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A SiDS submission as a station posts it, checked field by field: anyone may
// post, so nothing is stored that is not what the convention says.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "store.h"

namespace velkor::server {

// The longest callsign a source may be: SatNOGS DB's field.
inline constexpr std::size_t kMaxCallsign = 45;

// What submissions the server takes.
struct SubmissionRules {
    std::set<int> norads;  // the satellites kept
    std::size_t maxFrameBytes = 1024;
    // Reception times more than this far ahead of the server's clock are
    // refused: a station's clock may be a little fast, never a day.
    int clockSkewMinutes = 5;
};

// A form field's value by its name; nothing when the form lacks it.
using FormField = std::function<std::optional<std::string_view>(std::string_view name)>;

// The submission, or a one-line reason naming the field at fault.
std::variant<store::Submission, std::string> CheckSubmission(const FormField& field,
                                                             const SubmissionRules& rules,
                                                             std::int64_t nowMs);

// A time in any form SatNOGS DB takes, in milliseconds since 1970:
// "2024-09-04T12:34:56.789Z", a blank for the T, the seconds and the fraction
// (up to 12 digits, "." or ",") optional, then Z, +HH:MM, +HHMM, +HH (or -) or
// no zone for UTC; nothing for any other text.
std::optional<std::int64_t> ParseSidsTime(std::string_view text);

}  // namespace velkor::server
