// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The satellite's health events as a list: a line each for reading, a CSV
// row each, or a JSON object each, in one layout for every program.

#include <span>

#include "events.h"
#include "outbuffer.h"

namespace velkor {

enum class EventLayout {
    Text,  // "2024-09-04T00:04:18Z frame 22: battery_temp_c red: -4.7 below -10 (was yellow)"
    Csv,   // a header row, then a row each: the columns below
    Json,  // one object a line, the CSV's columns as keys, empty cells as null
};

// rx_time_utc, frame, event, field, value, previous, state, previous_state, text
inline constexpr const char* kEventColumns[] = {"rx_time_utc", "frame",          "event",
                                                "field",       "value",          "previous",
                                                "state",       "previous_state", "text"};

// The header (CSV only), then the events in their order.
void WriteEvents(std::span<const HealthEvent> events, EventLayout layout, OutBuffer& out);

}  // namespace velkor
