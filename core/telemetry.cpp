// SPDX-License-Identifier: GPL-3.0-or-later
#include "telemetry.h"

#include <algorithm>
#include <cmath>

#include "cp1252.h"
#include "rxdate.h"

namespace velkor {

namespace {

// Turns one satellite frame and its time-stamp frame into typed cells, one for each table column.
// TelemetryColumns builds the column list from the beacon layout table, and CellOf computes the
// cell for a column of that list, by way of FieldCell for layout fields and RxTimeCell for the
// reception time. Text and Hex cells view the row's bytes instead of owning them, so the frame and
// stamp must outlive the cells. A value the bytes do not supply becomes an empty cell, not an
// error.
constexpr int kFrameNumberByte = 22;

// The shortest type-1 beacon the window decodes without a failure: it fails
// on a number without any of its bytes and on a call sign with a byte missing.
int ShortestDecodable() {
    int length = 0;
    for (const BeaconField& field : Type1Layout()) {
        switch (field.kind) {
            case FieldKind::CallSign:
                length = std::max(length, field.firstByte + field.byteCount);
                break;
            case FieldKind::Unsigned:
            case FieldKind::Signed:
            case FieldKind::SatelliteTime:
                // One byte present is enough for a number: a two-byte field at byte 40 asks for a
                // length of 41, while a six-byte call sign there would ask for 46.
                length = std::max(length, field.firstByte + 1);
                break;
            default:
                break;
        }
    }
    return length;
}

Cell NumberCell(std::int64_t raw, int decimals = 0) {
    return {CellKind::Number, raw, decimals, {}};
}

Cell FieldCell(const BeaconField& field, Bytes frame) {
    if (field.kind == FieldKind::CallSign) {
        const Bytes chars = SubBytes(frame, field.firstByte, field.byteCount);
        // A call sign cut off by the end of the frame gives an empty cell, not a shortened name.
        if (chars.size() < static_cast<std::size_t>(field.byteCount)) return {};
        return {CellKind::Text, 0, 0, chars};
    }
    const std::optional<std::int64_t> raw = FieldRaw(field, frame);
    if (!raw) return {};
    switch (field.kind) {
        case FieldKind::SatelliteTime:
            return {CellKind::Time, *raw, 0, {}};
        case FieldKind::Power:  // watts: 1 W, or 100 mW for any other byte
            // The raw value stays 1 and only the decimals change: 1 * 10^0 is 1 W, 1 * 10^-1 is
            // 0.1 W.
            return NumberCell(1, *raw == 0 ? 0 : 1);
        case FieldKind::HeaderByte:  // as the window shows it: two hex digits
            return {CellKind::Hex, 0, 0, SubBytes(frame, field.firstByte, 1)};
        default:
            return NumberCell(*raw, field.decimals);
    }
}

Cell RxTimeCell(Bytes stamp) {
    if (const auto seconds = RxSeconds(stamp)) return {CellKind::Time, *seconds, 0, {}};
    // The text form is kept as the logging program wrote it.
    if (RxTextForm(stamp)) return {CellKind::Text, 0, 0, stamp.first(27)};
    return {};
}

}  // namespace

double Cell::Value() const {
    switch (kind) {
        case CellKind::Number:
            // Raw 1234 with 2 decimals gives 12.34.
            return static_cast<double>(raw) * std::pow(10.0, -decimals);
        case CellKind::Time:
            return static_cast<double>(raw);
        default:
            return 0;
    }
}

std::vector<TelemetryColumn> TelemetryColumns(bool withCaptureCount) {
    std::vector<TelemetryColumn> columns{{ColumnKind::Frame, "frame"},
                                         {ColumnKind::RxTime, "rx_time_utc"},
                                         {ColumnKind::MessageType, "message_type"}};
    std::vector<const BeaconField*> fields;
    for (const BeaconField& field : Type1Layout()) {
        // The message type has its own column, before them: it says whether they apply.
        if (field.column != nullptr && field.firstByte != kMessageTypeByte) {
            fields.push_back(&field);
        }
    }
    // Stable, so fields starting at the same byte keep the layout's order. The columns go on
    // holding these pointers, so the layout's storage must outlast them.
    std::ranges::stable_sort(fields, {}, &BeaconField::firstByte);
    for (const BeaconField* field : fields) {
        columns.push_back({ColumnKind::Field, field->column, field});
    }
    if (withCaptureCount) columns.push_back({ColumnKind::Captures, "captures"});
    columns.push_back({ColumnKind::FrameHex, "frame_hex"});
    return columns;
}

Cell CellOf(const TelemetryColumn& column, const TelemetryRow& row) {
    switch (column.kind) {
        case ColumnKind::Frame:
            return NumberCell(row.number);
        case ColumnKind::RxTime:
            return RxTimeCell(row.stamp);
        case ColumnKind::MessageType:
            if (const auto type = MessageTypeOf(row.frame)) return NumberCell(*type);
            return {};
        case ColumnKind::Field:
            // Other message types lay their bytes out otherwise: no type-1 values.
            if (MessageTypeOf(row.frame) != 1) return {};
            // TelemetryColumns sets the field pointer on the Field columns alone, and this
            // dereference relies on it.
            return FieldCell(*column.field, row.frame);
        case ColumnKind::Captures:
            return NumberCell(row.captures);
        case ColumnKind::FrameHex:
            return {CellKind::Hex, 0, 0, row.frame};
    }
    return {};
}

std::optional<int> MessageTypeOf(Bytes frame) {
    // The size must exceed the index: a frame of exactly kMessageTypeByte bytes ends just before
    // the type.
    if (frame.size() <= kMessageTypeByte) return std::nullopt;
    return frame[kMessageTypeByte];
}

bool IsDecodable(Bytes frame) {
    const auto type = MessageTypeOf(frame);
    if (!type) return false;
    // Worked out on the first call and kept. Only type 1 is held to this length; other types pass
    // at any length that includes the type byte.
    static const auto kShortest = static_cast<std::size_t>(ShortestDecodable());
    return *type != 1 || frame.size() >= kShortest;
}

bool IsMeasurement(const BeaconField& field) {
    switch (field.kind) {
        case FieldKind::Signed:
        case FieldKind::Unsigned:
            // These two number fields are told apart by position alone, so moving them in the
            // layout means changing the constants too.
            return field.firstByte != kMessageTypeByte && field.firstByte != kFrameNumberByte;
        case FieldKind::Power:
            return true;
        default:
            return false;
    }
}

std::string UnitOf(const BeaconField& field) {
    if (field.kind == FieldKind::Power) return "W";
    std::string_view after = field.after;
    while (after.starts_with(' ')) after.remove_prefix(1);
    return DisplayTextToUtf8(after);
}

}  // namespace velkor
