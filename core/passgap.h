// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// When the satellite has gone by: frames this far apart or further belong
// to different passes. The telemetry window's pass list and plots use it, and
// velkor-server writes it into its dashboard's script.

namespace velkor {

inline constexpr double kPassGapSeconds = 600;

}  // namespace velkor
