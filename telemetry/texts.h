// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small texts the window's parts share.

#include <QString>
#include <cstdint>

namespace velkor::telemetry {

// A time in UTC as the window shows it: "2026-08-01 17:58:03".
QString UtcTimeText(std::int64_t seconds);

// A count with its noun in the number it takes: "1 station", "2 stations";
// `bold` puts the number in bold (rich text).
QString CountText(std::uint64_t count, const QString& one, const QString& many, bool bold = false);

}  // namespace velkor::telemetry
