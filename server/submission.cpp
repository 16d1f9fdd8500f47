// SPDX-License-Identifier: GPL-3.0-or-later
#include "submission.h"

#include <charconv>
#include <chrono>
#include <cmath>

#include "beacon.h"
#include "framelists.h"

namespace velkor::server {

namespace {

// Sputnik's year: no frame was ever heard before it.
constexpr std::int64_t kEarliestMs = -410'227'200'000;  // 1957-01-01T00:00:00Z
// The refusal text in Version spells this limit out as 64, so the two must change together.
constexpr std::size_t kMaxVersion = 64;
// Counted in characters, with a minus sign and the point, but after Degrees has taken off a
// hemisphere letter or a leading plus.
constexpr std::size_t kMaxNumber = 32;

using Reason = std::string;

// Bytes above 0x7E fail whether char is signed or not: a negative value is caught by the first
// comparison, a large one by the second. Empty text passes, so a caller that needs content tests
// for it itself.
bool IsPrintable(std::string_view text) {
    for (const char c : text) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

// The whole text must be one number that fits an int; empty text, a leading plus, a blank or
// trailing characters give nothing. A leading minus is taken, so "-5" reads as -5 and the caller
// must check the range.
std::optional<int> Digits(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> Decimal(std::string_view text) {
    if (text.empty() || text.size() > kMaxNumber) return std::nullopt;
    double value = 0;
    // The fixed format stops at an exponent, so "1e3" fails the test for the end of the text.
    // from_chars also reads "inf" and "nan" as numbers, which is why isfinite is needed.
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// "14.42E" or "14.42W" (or a signed number) in degrees east; within `limit`.
std::optional<double> Degrees(std::string_view text, char positive, char negative, double limit) {
    double sign = 1;
    if (!text.empty() && (text.back() == positive || text.back() == negative)) {
        sign = text.back() == positive ? 1 : -1;
        text.remove_suffix(1);
        // A letter already gives the direction, so a sign beside it, as in "-14.42W", is refused.
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
    }
    // from_chars takes a leading minus but not a plus.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto value = Decimal(text);
    if (!value || std::abs(*value) > limit) return std::nullopt;
    // The sign comes from the letter alone: "14.42W" is read as 14.42 and returned as -14.42,
    // while "-14.42" keeps its own minus and is multiplied by 1.
    return sign * *value;
}

std::optional<std::vector<std::uint8_t>> HexBytes(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes(text.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto [end, error] =
            std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, bytes[i], 16);
        // With "4G" the conversion succeeds but stops after the 4, so the end must be compared as
        // well as the error. An unsigned target also rules out a minus sign.
        if (error != std::errc() || end != text.data() + 2 * i + 2) return std::nullopt;
    }
    return bytes;
}

// A time's text read from the front, a part at a time. A part that is not
// there reads as -1, and so does every part after it.
class TimeText {
  public:
    // Keeps a view, not a copy: the caller's text must outlive this object.
    explicit TimeText(std::string_view text) : rest_(text) {}

    // Nothing is consumed on a mismatch, so callers can try one character after another with ||.
    bool Take(char c) {
        if (rest_.empty() || rest_.front() != c) return false;
        rest_.remove_prefix(1);
        return true;
    }
    bool AtEnd() const { return rest_.empty(); }

    // A number of `least` to `most` digits.
    int Digits(std::size_t least, std::size_t most) {
        std::size_t count = 0;
        int value = 0;
        while (count < most && count < rest_.size() && IsDigit(rest_[count])) {
            value = value * 10 + (rest_[count++] - '0');
        }
        // Too few digits leave the text where it was, and that remainder then fails the later
        // parts or the test for the end.
        if (count < least) return -1;
        rest_.remove_prefix(count);
        return value;
    }
    // A fraction of a second of 1 to 12 digits, in milliseconds.
    std::int64_t Millis() {
        std::size_t count = 0;
        std::int64_t millis = 0;
        while (count < 12 && count < rest_.size() && IsDigit(rest_[count])) {
            // Digits past the third are read but dropped, so the value is cut, not rounded: "7899"
            // gives 789. The loop further down pads short fractions, so "5" gives 500.
            if (count < 3) millis = millis * 10 + (rest_[count] - '0');
            ++count;
        }
        if (count == 0) return -1;
        for (std::size_t i = count; i < 3; ++i) millis *= 10;
        rest_.remove_prefix(count);
        return millis;
    }
    // The zone's offset east of UTC: Z, +HH, +HHMM, +HH:MM (or -), none for UTC.
    std::optional<int> OffsetMinutes() {
        if (rest_.empty() || Take('Z')) return 0;
        const int sign = Take('+') ? 1 : Take('-') ? -1 : 0;
        if (sign == 0) return std::nullopt;
        const int hours = Digits(2, 2);
        const bool colon = Take(':');
        // After a colon the minutes must follow, so "+05:" is refused, while "+05" means zero
        // minutes. "+0530" gives 330.
        const int minutes = colon || !rest_.empty() ? Digits(2, 2) : 0;
        if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) return std::nullopt;
        return sign * (hours * 60 + minutes);
    }

  private:
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    std::string_view rest_;
};

// Each check fills one part of the submission or says what is wrong.
class Checker {
  public:
    Checker(const FormField& field, const SubmissionRules& rules, std::int64_t nowMs)
        : field_(field), rules_(rules), nowMs_(nowMs) {}

    // The checks stop at the first reason, so a submission with several faults reports one. A
    // half-filled submission is dropped with the return, which lets the checks write into it
    // freely.
    std::variant<store::Submission, Reason> Run() {
        store::Submission submission;
        store::Reception& reception = submission.reception;
        if (auto reason = Norad(submission.norad)) return *reason;
        if (auto reason = Source(reception.station)) return *reason;
        if (auto reason = Time(reception.timeMs)) return *reason;
        if (auto reason = Frame(submission.frame)) return *reason;
        if (auto reason = Location(reception)) return *reason;
        if (auto reason = Pointing(reception)) return *reason;
        if (auto reason = Version(reception.version)) return *reason;
        return submission;
    }

  private:
    using Check = std::optional<Reason>;

    // A field that is present but empty counts as given here; the callers judge its content.
    std::optional<std::string_view> Required(std::string_view name, Reason& missing) const {
        const auto value = field_(name);
        if (!value) missing = std::string(name) + ": missing";
        return value;
    }

    Check Norad(int& norad) const {
        Reason reason;
        const auto text = Required("noradID", reason);
        if (!text) return reason;
        // Nine digits at most, 999999999, fit an int. Leading zeros count towards the length.
        const auto value = text->size() <= 9 ? Digits(*text) : std::nullopt;
        if (!value || *value <= 0) return "noradID: not a catalogue number";
        // With no satellites in the rules, every submission ends here.
        if (!rules_.norads.contains(*value)) return "noradID: not a satellite this server keeps";
        norad = *value;
        return {};
    }

    Check Source(std::string& station) const {
        Reason reason;
        const auto text = Required("source", reason);
        if (!text) return reason;
        // The empty test must come first, since front() and back() need at least one character.
        // Blanks inside a callsign are allowed.
        if (text->empty() || text->size() > kMaxCallsign || !IsPrintable(*text) ||
            text->front() == ' ' || text->back() == ' ') {
            return "source: not a callsign (1 to 45 printable ASCII characters, no blank at "
                   "either end)";
        }
        station = *text;
        return {};
    }

    Check Time(std::int64_t& timeMs) const {
        Reason reason;
        const auto text = Required("timestamp", reason);
        if (!text) return reason;
        const auto value = ParseSidsTime(*text);
        if (!value) {
            return "timestamp: not an ISO 8601 time (YYYY-MM-DDTHH:MM[:SS[.ffffff]] with Z, "
                   "+HH:MM, +HHMM, +HH or no zone for UTC; T or a blank between)";
        }
        // Both ends are inclusive. The skew is widened before multiplying, so the product is made
        // in 64 bits; 5 minutes allow up to 300,000 ms ahead.
        if (*value < kEarliestMs ||
            *value > nowMs_ + std::int64_t{rules_.clockSkewMinutes} * 60'000) {
            return "timestamp: out of range (1957 to " + std::to_string(rules_.clockSkewMinutes) +
                   " minutes ahead of the server's clock)";
        }
        timeMs = *value;
        return {};
    }

    Check Frame(std::vector<std::uint8_t>& frame) const {
        Reason reason;
        const auto text = Required("frame", reason);
        if (!text) return reason;
        // Two hex digits make a byte, so 1024 bytes allow 2048 characters. Testing this before
        // HexBytes bounds what is allocated for a posted frame.
        if (text->empty() || text->size() > 2 * rules_.maxFrameBytes) {
            return "frame: empty or longer than " + std::to_string(rules_.maxFrameBytes) + " bytes";
        }
        auto bytes = HexBytes(*text);
        if (!bytes) return "frame: not an even number of hex digits";
        if (!IsSatelliteFrame(*bytes)) return "frame: not from the satellite (source address)";
        // The size must exceed the index, so that a stored frame has a byte at kMessageTypeByte.
        if (bytes->size() <= static_cast<std::size_t>(kMessageTypeByte)) {
            return "frame: too short to hold a message type (" +
                   std::to_string(kMessageTypeByte + 1) + " bytes at least)";
        }
        frame = std::move(*bytes);
        return {};
    }

    Check Location(store::Reception& reception) const {
        // The only locator there is; forwarders that leave it out mean it.
        if (const auto locator = field_("locator"); locator && *locator != "longLat") {
            return "locator: not longLat";
        }
        Reason reason;
        const auto longitude = Required("longitude", reason);
        if (!longitude) return reason;
        const auto east = Degrees(*longitude, 'E', 'W', 180);
        if (!east) return "longitude: not degrees, -180 to 180 or 0 to 180 with E or W";
        const auto latitude = Required("latitude", reason);
        if (!latitude) return reason;
        const auto north = Degrees(*latitude, 'N', 'S', 90);
        if (!north) return "latitude: not degrees, -90 to 90 or 0 to 90 with N or S";
        // Written after both coordinates have passed, so a refused latitude leaves no longitude
        // behind.
        reception.longitude = *east;
        reception.latitude = *north;
        return {};
    }

    Check Optional(std::string_view name, double low, double high,
                   std::optional<double>& value) const {
        const auto text = field_(name);
        // An empty field is treated like a missing one, and the value stays as it was.
        if (!text || text->empty()) return {};
        value = Decimal(*text);
        // The bounds are inclusive, and the reason prints them as whole numbers, so a fractional
        // bound would be misreported.
        if (!value || *value < low || *value > high) {
            return std::string(name) + ": not a number from " + std::to_string(int(low)) + " to " +
                   std::to_string(int(high));
        }
        return {};
    }

    Check Pointing(store::Reception& reception) const {
        if (auto reason = Optional("azimuth", 0, 360, reception.azimuth)) return reason;
        return Optional("elevation", -90, 90, reception.elevation);
    }

    Check Version(std::string& version) const {
        const auto text = field_("version");
        if (!text) return {};
        if (text->size() > kMaxVersion || !IsPrintable(*text)) {
            return "version: longer than 64 characters or not printable";
        }
        version = *text;
        return {};
    }

    const FormField& field_;
    const SubmissionRules& rules_;
    std::int64_t nowMs_;
};

}  // namespace

// Parts are read in order without stopping at a fault: a missing separator or number becomes -1,
// and one test near the end refuses them all together.
std::optional<std::int64_t> ParseSidsTime(std::string_view text) {
    TimeText in{text};
    const int year = in.Digits(4, 4);
    const int month = in.Take('-') ? in.Digits(1, 2) : -1;
    const int day = in.Take('-') ? in.Digits(1, 2) : -1;
    const int hour = in.Take('T') || in.Take(' ') ? in.Digits(1, 2) : -1;
    const int minute = in.Take(':') ? in.Digits(1, 2) : -1;
    int second = 0;
    std::int64_t millis = 0;
    // Without seconds there can be no fraction: in "12:34.5" the point is left for OffsetMinutes,
    // which refuses it.
    if (in.Take(':')) {
        second = in.Digits(1, 2);
        if (in.Take('.') || in.Take(',')) millis = in.Millis();
    }
    // Blanks may stand before the zone, but not after it, where AtEnd fails.
    while (in.Take(' ')) {
    }
    const std::optional<int> offset = in.OffsetMinutes();
    using namespace std::chrono;
    // A part of -1 gives a meaningless date here, which does no harm because the negative parts
    // are tested before the date is used.
    const year_month_day date{std::chrono::year(year), std::chrono::month(unsigned(month)),
                              std::chrono::day(unsigned(day))};
    // ok() refuses days the month does not have, such as 30 February. A leap second, written as
    // 60, is refused too.
    if (!in.AtEnd() || !offset || year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 ||
        second < 0 || millis < 0 || !date.ok() || hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    const std::int64_t days = sys_days(date).time_since_epoch().count();
    // Local time east of UTC is ahead, so the offset is subtracted: 1970-01-02T01:30+01:00 is (1 *
    // 24 + 1) * 60 + 30 - 60 = 1470 minutes, or 88,200,000 ms. The 64-bit day count keeps the
    // product from overflowing an int.
    return ((days * 24 + hour) * 60 + minute - *offset) * 60'000 + second * 1000 + millis;
}

std::variant<store::Submission, std::string> CheckSubmission(const FormField& field,
                                                             const SubmissionRules& rules,
                                                             std::int64_t nowMs) {
    // The checker holds references to the form and the rules, so it is used and discarded within
    // this one statement.
    return Checker(field, rules, nowMs).Run();
}

}  // namespace velkor::server
