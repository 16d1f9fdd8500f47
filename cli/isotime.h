#pragma once
// ISO 8601 UTC times for tables, written straight into an output buffer.

#include <cstdint>

namespace velkor {

inline constexpr int kIsoTimeMaxLength = 36;

// "2024-09-04T12:00:00Z" for seconds since 1970-01-01 00:00:00 UTC; returns the
// end of what was written (at most kIsoTimeMaxLength characters).
char* WriteIsoTime(char* out, std::int64_t seconds);

}  // namespace velkor
