// SPDX-License-Identifier: GPL-3.0-or-later
#include "submission.h"

#include <charconv>
#include <chrono>
#include <cmath>

#include "framelists.h"

namespace velkor::server {

namespace {

// Sputnik's year: no frame was ever heard before it.
constexpr std::int64_t kEarliestMs = -410'227'200'000;  // 1957-01-01T00:00:00Z
// Counted in bytes. The refusal text in Source spells out the same 32, so the two change together.
constexpr std::size_t kMaxCallsign = 32;
// Version's refusal text repeats this 64.
constexpr std::size_t kMaxVersion = 64;
// The most characters Decimal parses. In Degrees the hemisphere letter and a leading plus are off
// by then and do not count.
constexpr std::size_t kMaxNumber = 32;

using Reason = std::string;

// Bytes above 0x7E are refused whether char is signed or not: signed, they are negative and fall
// under the first comparison, unsigned, under the second. An empty text passes, so a caller that
// needs content checks for it.
bool IsPrintable(std::string_view text) {
    for (const char c : text) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

// Takes the whole text or nothing. An empty text and a number too large for int come back as
// errors from from_chars. A leading minus is accepted, so the caller checks the sign.
std::optional<int> Digits(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Without the end comparison "123abc" would count as 123, since from_chars stops at the first
    // character it cannot use.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> Decimal(std::string_view text) {
    // The length is checked first, so an overlong text is not parsed at all.
    if (text.empty() || text.size() > kMaxNumber) return std::nullopt;
    double value = 0;
    // The fixed format takes no exponent: "1e5" stops at the "e" and fails the end comparison
    // below.
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    // from_chars also reads "inf" and "nan", which isfinite turns away.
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
        // The letter already gives the sign, so "-14.42W" is refused rather than turned into 14.42
        // east.
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
    }
    // from_chars takes a minus but no plus, so the plus goes here.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto value = Decimal(text);
    if (!value || std::abs(*value) > limit) return std::nullopt;
    // "14.42W" has sign -1 and value 14.42, giving -14.42. Plain "-14.42" keeps sign 1 and gives
    // the same.
    return sign * *value;
}

// Reads two digits a byte, in upper or lower case: "3fA0" gives 0x3F, 0xA0. An empty text gives an
// empty vector, so Frame refuses that case beforehand.
std::optional<std::vector<std::uint8_t>> HexBytes(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    std::vector<std::uint8_t> bytes(text.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto [end, error] =
            std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, bytes[i], 16);
        // A pair such as "4G" parses as 4 without an error but stops one character early, which
        // only the end comparison notices.
        if (error != std::errc() || end != text.data() + 2 * i + 2) return std::nullopt;
    }
    return bytes;
}

// Both characters must already be known to be digits and inside the text, as ParseSidsTime makes
// sure with its shape check.
int TwoDigits(std::string_view text, std::size_t at) {
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

// Each check fills one part of the submission or says what is wrong.
class Checker {
  public:
    // The field function and the rules are kept by reference, so they must outlive the checker.
    Checker(const FormField& field, const SubmissionRules& rules, std::int64_t nowMs)
        : field_(field), rules_(rules), nowMs_(nowMs) {}

    // The checks run in a fixed order and the first that fails decides the answer, so a form with
    // several faults names one. The checks write straight into the local submission, which is
    // returned only when all of them passed.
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

    // An empty value counts as present. `missing` is written only when the field is absent, so
    // callers return it only then.
    std::optional<std::string_view> Required(std::string_view name, Reason& missing) const {
        const auto value = field_(name);
        if (!value) missing = std::string(name) + ": missing";
        return value;
    }

    Check Norad(int& norad) const {
        Reason reason;
        const auto text = Required("noradID", reason);
        if (!text) return reason;
        // Nine digits are at most 999999999, which fits an int.
        const auto value = text->size() <= 9 ? Digits(*text) : std::nullopt;
        if (!value || *value <= 0) return "noradID: not a catalogue number";
        if (!rules_.norads.contains(*value)) return "noradID: not a satellite this server keeps";
        norad = *value;
        return {};
    }

    Check Source(std::string& station) const {
        Reason reason;
        const auto text = Required("source", reason);
        if (!text) return reason;
        // Spaces are allowed inside a callsign but not at its ends, where they would make two
        // names that look alike.
        if (text->empty() || text->size() > kMaxCallsign || !IsPrintable(*text) ||
            text->front() == ' ' || text->back() == ' ') {
            return "source: not a callsign (1 to 32 printable characters)";
        }
        station = *text;
        return {};
    }

    Check Time(std::int64_t& timeMs) const {
        Reason reason;
        const auto text = Required("timestamp", reason);
        if (!text) return reason;
        const auto value = ParseSidsTime(*text);
        if (!value) return "timestamp: not an ISO 8601 UTC time (YYYY-MM-DDTHH:MM:SS.sssZ)";
        // The future bound moves with the server's clock. The default maxAheadMs is 86,400,000 ms,
        // the day the refusal text names, so other rules would call for another text.
        if (*value < kEarliestMs || *value > nowMs_ + rules_.maxAheadMs) {
            return "timestamp: out of range (1957 to a day ahead)";
        }
        timeMs = *value;
        return {};
    }

    Check Frame(std::vector<std::uint8_t>& frame) const {
        Reason reason;
        const auto text = Required("frame", reason);
        if (!text) return reason;
        // Two hex digits make a byte: the default 1024 bytes allow 2048 characters. Checking this
        // before HexBytes bounds what it allocates.
        if (text->empty() || text->size() > 2 * rules_.maxFrameBytes) {
            return "frame: empty or longer than " + std::to_string(rules_.maxFrameBytes) + " bytes";
        }
        auto bytes = HexBytes(*text);
        if (!bytes) return "frame: not an even number of hex digits";
        // The source address is looked at in the decoded bytes, so this has to follow HexBytes.
        if (!IsSatelliteFrame(*bytes)) return "frame: not from the satellite (source address)";
        frame = std::move(*bytes);
        return {};
    }

    Check Location(store::Reception& reception) const {
        Reason reason;
        const auto locator = Required("locator", reason);
        if (!locator) return reason;
        if (*locator != "longLat") return "locator: not longLat";
        const auto longitude = Required("longitude", reason);
        if (!longitude) return reason;
        const auto east = Degrees(*longitude, 'E', 'W', 180);
        if (!east) return "longitude: not degrees 0 to 180 with E or W";
        const auto latitude = Required("latitude", reason);
        if (!latitude) return reason;
        const auto north = Degrees(*latitude, 'N', 'S', 90);
        if (!north) return "latitude: not degrees 0 to 90 with N or S";
        // Stored in degrees east and north, west and south negative, and only once both have
        // parsed.
        reception.longitude = *east;
        reception.latitude = *north;
        return {};
    }

    // The bounds are inclusive and are cut to int for the refusal text, so they should be whole
    // numbers.
    Check Optional(std::string_view name, double low, double high,
                   std::optional<double>& value) const {
        const auto text = field_(name);
        // A form may send the field with no value; that counts as not given and leaves `value` as
        // it was.
        if (!text || text->empty()) return {};
        // An out-of-range number does land in `value`, but the reason returned makes Run drop the
        // whole submission.
        value = Decimal(*text);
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
        // An absent version leaves the string untouched, and an empty one passes too.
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

// Checks the shape first, so that the numbers can be picked from fixed positions, then their
// ranges, and last adds everything up in milliseconds.
std::optional<std::int64_t> ParseSidsTime(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SS, then an optional fraction, then Z.
    constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";
    // At least 19 characters of shape and the Z. This keeps the indexing below inside the text and
    // the fraction's length from going under zero.
    if (text.size() < kShape.size() + 1 || text.back() != 'Z') return std::nullopt;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        // A "d" in the shape stands for one digit; the other characters, the T included, must
        // match exactly.
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return std::nullopt;
    }
    // What lies between the seconds and the Z, with its dot: ".789" in a text of 24 characters.
    std::string_view fraction = text.substr(kShape.size(), text.size() - kShape.size() - 1);
    std::int64_t millis = 0;
    if (!fraction.empty()) {
        // The dot and one to nine digits make 2 to 10 characters, so a lone dot is refused.
        if (fraction.front() != '.' || fraction.size() < 2 || fraction.size() > 10) {
            return std::nullopt;
        }
        fraction.remove_prefix(1);
        for (std::size_t i = 0; i < fraction.size(); ++i) {
            if (fraction[i] < '0' || fraction[i] > '9') return std::nullopt;
            // Digits after the third are checked but cut off, not rounded: ".5" gives 500, ".7899"
            // gives 789.
            if (i < 3) millis += (fraction[i] - '0') * (i == 0 ? 100 : i == 1 ? 10 : 1);
        }
    }
    using namespace std::chrono;
    // Impossible dates such as February 30 can be built here; date.ok() below finds them.
    const year_month_day date{year(TwoDigits(text, 0) * 100 + TwoDigits(text, 2)),
                              month(static_cast<unsigned>(TwoDigits(text, 5))),
                              day(static_cast<unsigned>(TwoDigits(text, 8)))};
    const int hour = TwoDigits(text, 11), minute = TwoDigits(text, 14),
              second = TwoDigits(text, 17);
    // A leap second written as :60 is refused.
    if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
    const std::int64_t days = sys_days(date).time_since_epoch().count();
    // 1970-01-02T01:02:03.004Z is day 1, hour 25, minute 1502, so 90,120,000 + 3000 + 4 =
    // 90,123,004. Before 1970 the days are negative and the time of day still adds: half a second
    // before the epoch gives -500.
    return ((days * 24 + hour) * 60 + minute) * 60'000 + second * 1000 + millis;
}

std::variant<store::Submission, std::string> CheckSubmission(const FormField& field,
                                                             const SubmissionRules& rules,
                                                             std::int64_t nowMs) {
    return Checker(field, rules, nowMs).Run();
}

}  // namespace velkor::server
