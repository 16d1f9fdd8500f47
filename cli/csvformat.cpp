// CSV for spreadsheets and plotting tools: one row per satellite frame, the
// values computed straight from the frame bytes through the beacon layout (the
// same table the window's labels are made from), not through label texts.

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

#include "beacon.h"
#include "cp1252.h"
#include "csvcells.h"
#include "formats.h"
#include "isotime.h"
#include "rxdate.h"

namespace velkor {

namespace {

// Room for every cell of a row but the frame's hex, however long the frame.
constexpr std::size_t kRowRoom = 4096;
// Bytes of hex written per reservation.
constexpr std::size_t kHexChunk = 4096;

constexpr int kRxTextLength = 27;  // a time-stamp in the text form, ending in "UTC"

// The type-1 fields with a column, in the order of their bytes in the frame.
// The message type has its own column, before them: it says whether they apply.
std::vector<const BeaconField*> ValueColumns() {
    std::vector<const BeaconField*> fields;
    for (const BeaconField& field : Type1Layout()) {
        if (field.column != nullptr && field.firstByte != kMessageTypeByte) {
            fields.push_back(&field);
        }
    }
    std::ranges::stable_sort(fields, {}, &BeaconField::firstByte);
    return fields;
}

// A text cell, quoted when it holds a separator, a quote or a line end.
char* WriteTextCell(char* out, std::string_view cp1252Text) {
    const std::string text = Cp1252ToUtf8(cp1252Text);
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        std::memcpy(out, text.data(), text.size());
        return out + text.size();
    }
    *out++ = '"';
    for (const char c : text) {
        if (c == '"') *out++ = '"';
        *out++ = c;
    }
    *out++ = '"';
    return out;
}

char* WriteString(char* out, std::string_view text) {
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

char* WriteHexByte(char* out, std::uint8_t byte) {
    out[0] = kHexDigits[byte >> 4];
    out[1] = kHexDigits[byte & 0xF];
    return out + 2;
}

char* WriteNumber(char* out, std::int64_t n) {
    return std::to_chars(out, out + 24, n).ptr;
}

// The value of one field in its engineering unit; nothing when the frame does
// not hold it.
char* WriteValue(char* out, const BeaconField& field, Bytes frame) {
    if (field.kind == FieldKind::CallSign) {
        const Bytes chars = SubBytes(frame, field.firstByte, field.byteCount);
        if (chars.size() < static_cast<std::size_t>(field.byteCount)) return out;
        return WriteTextCell(out, {reinterpret_cast<const char*>(chars.data()), chars.size()});
    }
    const std::optional<std::int64_t> raw = RawValue(field, frame);
    if (!raw) return out;
    switch (field.kind) {
        case FieldKind::SatelliteTime:
            return WriteIsoTime(out, *raw);
        case FieldKind::Power:  // watts
            return WriteString(out, *raw == 0 ? "1" : "0.1");
        case FieldKind::HeaderByte:  // as the window shows it: two hex digits
            return WriteHexByte(out, static_cast<std::uint8_t>(*raw));
        default:
            return WriteScaled(out, *raw, field.decimals);
    }
}

class CsvFormat : public Format {
  public:
    explicit CsvFormat(OutBuffer& out) : out_(out) {}

    bool StepsThroughFrames() const override { return false; }

    void Shown(DumpEvent, const TForm1&, const Reported&) override {}

    void Finished(const TForm1& form) override {
        WriteHeader();
        const CaptureFrames& frames = form.Frames;
        const auto loaded = std::min<std::size_t>(
            frames.DecodedFrames.Size(), static_cast<std::size_t>(std::max(frames.FrameCount, 0)));
        for (std::size_t i = 0; i < loaded; ++i) {
            const auto number = static_cast<std::int32_t>(i + 1);
            WriteRow(number, frames.DecodedFrames.Entry(i), frames.StampOf(number),
                     form.Settings());
        }
    }

  private:
    void WriteHeader() {
        out_.Append("frame,rx_time_utc,message_type");
        for (const BeaconField* field : columns_) {
            out_.Append(',');
            out_.Append(field->column);
        }
        out_.Append(",frame_hex\n");
    }

    void WriteRow(std::int32_t number, Bytes frame, Bytes stamp, const RegionalSettings& settings) {
        char* out = out_.Reserve(kRowRoom);
        out = WriteNumber(out, number);
        *out++ = ',';
        out = WriteRxTime(out, stamp, settings);
        *out++ = ',';
        const bool typeOne = frame.size() > kMessageTypeByte && frame[kMessageTypeByte] == 1;
        if (frame.size() > kMessageTypeByte) out = WriteNumber(out, frame[kMessageTypeByte]);
        for (const BeaconField* field : columns_) {
            *out++ = ',';
            // Other message types lay their bytes out otherwise: no type-1 values.
            if (typeOne) out = WriteValue(out, *field, frame);
        }
        *out++ = ',';
        out_.Commit(out);
        WriteHex(frame);
        out_.Append('\n');
    }

    static char* WriteRxTime(char* out, Bytes stamp, const RegionalSettings& settings) {
        if (const auto seconds = RxSeconds(stamp)) return WriteIsoTime(out, *seconds);
        // The text form is kept as the logging program wrote it.
        if (!RxDateText(stamp, settings)) return out;
        return WriteTextCell(out, FrameChars(stamp, kRxTextLength));
    }

    void WriteHex(Bytes frame) {
        while (!frame.empty()) {
            const Bytes part = frame.first(std::min(frame.size(), kHexChunk));
            char* out = out_.Reserve(2 * part.size());
            for (const std::uint8_t byte : part) out = WriteHexByte(out, byte);
            out_.Commit(out);
            frame = frame.subspan(part.size());
        }
    }

    OutBuffer& out_;
    const std::vector<const BeaconField*> columns_ = ValueColumns();
};

}  // namespace

std::unique_ptr<Format> MakeCsvFormat(OutBuffer& out) {
    return std::make_unique<CsvFormat>(out);
}

}  // namespace velkor
