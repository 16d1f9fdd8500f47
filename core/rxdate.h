// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The reception time of a frame, from its time-stamp frame.

#include <optional>
#include <string>

#include "bytes.h"
#include "datetime.h"

namespace velkor {

// The characters whose codes are bytes 0 to n-1 (missing bytes give none).
std::string FrameChars(Bytes frame, int n);

// "RX date: ..." for a time-stamp line in the numeric form (8 bytes) or the
// text form (27 or more bytes with "UTC" at bytes 24 to 26); nothing for any
// other line.
std::optional<std::string> RxDateText(Bytes stampLine, const RegionalSettings& settings);

// The characters of a text-form line, as the logging program wrote them;
// nothing for any other line.
std::optional<std::string> RxTextForm(Bytes stampLine);

// Seconds since 1970 of a numeric-form line, milliseconds dropped.
std::optional<std::int64_t> RxSeconds(Bytes stampLine);

// Reception time of a time-stamp line in seconds since 1970: the numeric form,
// or the text form "YYYY-MM-DD HH:MM:SS... UTC"; nothing for any other line.
std::optional<std::int64_t> RxTimeOf(Bytes stampLine);

// The same time to the millisecond, for what is drawn against it: the
// numeric form's count, or the text form's "HH:MM:SS.mmm" (no milliseconds
// written there: the whole second). RxTimeOf is this, rounded down to seconds.
std::optional<std::int64_t> RxMillisOf(Bytes stampLine);

}  // namespace velkor
