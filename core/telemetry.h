// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The telemetry table's rows: one row per satellite frame, its cells computed
// on demand from the frame bytes through the beacon layout table. Every
// renderer (velkor-dump's CSV and JSON rows, the telemetry window's table and
// plots) takes its values from CellOf, so a value never differs between them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "beacon.h"
#include "bytes.h"

namespace velkor {

enum class CellKind {
    Empty,   // the frame does not hold the value
    Number,  // raw * 10^-decimals, in the column's unit
    Time,    // seconds since 1970, UTC
    Text,    // Windows-1252 characters
    Hex,     // bytes shown as two hex digits each
};

// One typed cell. Text and Hex cells view bytes of the row's frame or stamp,
// valid as long as those are.
struct Cell {
    CellKind kind = CellKind::Empty;
    std::int64_t raw = 0;  // Number: the value times 10^decimals; Time: seconds
    int decimals = 0;      // Number
    Bytes bytes;           // Text and Hex

    // Number as a plain value, Time as seconds; 0 for the others.
    double Value() const;
};

enum class ColumnKind {
    Frame,        // the row's number, from 1
    RxTime,       // reception time, from the row's time-stamp frame
    MessageType,  // byte 24, when the frame holds it
    Field,        // a type-1 value of the beacon layout; empty for other types
    Captures,     // how many captures hold the frame (tables of several captures)
    FrameHex,     // the unescaped frame
};

struct TelemetryColumn {
    ColumnKind kind;
    const char* name;                    // column name, with its unit (CSV header)
    const BeaconField* field = nullptr;  // Field columns
};

// The columns: frame, rx_time_utc, message_type, the type-1 fields in the
// order of their bytes, then `captures` when asked for, then frame_hex.
std::vector<TelemetryColumn> TelemetryColumns(bool withCaptureCount);

// What one row is made from.
struct TelemetryRow {
    std::int64_t number = 0;  // the Frame column
    Bytes frame;              // unescaped
    Bytes stamp;              // its time-stamp frame; empty when it has none
    std::uint32_t captures = 1;
};

Cell CellOf(const TelemetryColumn& column, const TelemetryRow& row);

// The message type when the frame holds byte 24.
std::optional<int> MessageTypeOf(Bytes frame);

// Whether the window decodes the frame without a failure: message type 1 with
// every field's bytes inside the frame, or any other message type.
bool IsDecodable(Bytes frame);

// Fields worth plotting: temperatures, voltages, currents, capacities,
// radiation, transmission power, boot counter.
bool IsMeasurement(const BeaconField& field);

// The unit of a field's value in UTF-8 ("°C", "V", "mA" ...; "" for counts).
std::string UnitOf(const BeaconField& field);

}  // namespace velkor
