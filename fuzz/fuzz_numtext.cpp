// SPDX-License-Identifier: GPL-3.0-or-later
// The number and date-time text forms on arbitrary inputs. HexValue and
// HexValue64 are compared with a plain reading of the digits, FixedText with a
// two-stage rounding done on decimal digits; DateTimeText must only stay in
// bounds.

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "datetime.h"
#include "failure.h"
#include "numtext.h"
#include "support.h"

namespace velkor::fuzz {
namespace {

// "$" and hex digits after leading blanks, no larger than `limit`.
std::optional<std::uint64_t> PlainHex(std::string_view text, std::uint64_t limit) {
    // Only spaces count as leading blanks. Empty or all-blank text, text without "$" and a "$"
    // with nothing after it all have no value.
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos || text[i] != '$' || i + 1 == text.size()) return std::nullopt;
    std::uint64_t value = 0;
    for (++i; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else
            return std::nullopt;
        // Tested before the multiplication so that value cannot wrap. Both limits in use end in
        // hex F, so the shifted limit is exact: for 0xFFFFFFFF a value of 0x0FFFFFFF may still
        // take any digit, 0x10000000 none. Leading zeros cost nothing.
        if (value > limit >> 4) return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(digit);
    }
    return value;
}

// An empty `expected` means that `read` must throw: returning any value then breaks the check in
// the try block, just as a throw breaks it when a value was expected.
template <typename Read>
void CheckHexReading(std::string_view text, Read read, std::optional<std::int64_t> expected) {
    try {
        const std::int64_t value = read(text);
        FUZZ_CHECK(expected && value == *expected);
    } catch (const ConvertError& error) {
        FUZZ_CHECK(!expected);
        // (compared as C texts: what() ends at a NUL the text read may hold)
        const std::string message = "'" + std::string(text) + "' is not a valid integer value";
        FUZZ_CHECK(std::strcmp(error.what(), message.c_str()) == 0);
    }
}

void CheckHexValues(std::string_view text) {
    // Eight digits fill all 32 bits and are then read as signed, so "$FFFFFFFF" is expected as -1.
    const auto value32 = PlainHex(text, 0xFFFFFFFFu);
    CheckHexReading(
        text, HexValue,
        value32 ? std::optional<std::int64_t>(static_cast<std::int32_t>(*value32)) : std::nullopt);
    // Unlike the 32-bit form, the limit here is the largest positive value, so "$8000000000000000"
    // must be refused rather than read as negative.
    const auto value64 = PlainHex(text, INT64_MAX);
    CheckHexReading(
        text, HexValue64,
        value64 ? std::optional<std::int64_t>(static_cast<std::int64_t>(*value64)) : std::nullopt);
}

// Every extended value: finite ones from a 64-bit mantissa and an exponent,
// and the infinities and a NaN.
long double ExtendedValue(InputReader& input) {
    const std::uint8_t kind = input.Byte();
    const auto mantissa = input.Value<std::uint64_t>();
    // The remainder keeps the sign, giving -16499 to 16499. With a mantissa of up to 64 bits this
    // runs past both ends of an 80-bit long double, so overflow to infinity and underflow to zero
    // occur too.
    const int exponent = input.Value<std::int16_t>() % 16500;
    const long double sign = (kind & 1) ? -1.0L : 1.0L;
    // Bit 0 of kind is the sign and the next four bits choose the form. Three of the 16 choices
    // are special; the fractions below 1 have their own because a random exponent would seldom
    // land in the range that TwoStageText covers.
    switch ((kind >> 1) & 0x0F) {
        case 0:
            return sign * INFINITY;
        case 1:
            return NAN;
        case 2:
            return sign * std::ldexp(static_cast<long double>(mantissa), -64);  // below 1
        default:
            return sign * std::ldexp(static_cast<long double>(mantissa), exponent);
    }
}

// The digits of `raw` with the point moved `decimals` places to the left.
std::string PointMoved(std::int64_t raw, int decimals) {
    // The negation cannot overflow, since CheckScaledText passes only -32768 to 65535.
    std::string digits = std::to_string(raw < 0 ? -raw : raw);
    if (decimals > 0) {
        // Pads so that one digit stays before the point: 5 with 2 decimals becomes "005", then
        // "0.05".
        if (digits.size() <= static_cast<std::size_t>(decimals))
            digits.insert(0, static_cast<std::size_t>(decimals) + 1 - digits.size(), '0');
        digits.insert(digits.size() - static_cast<std::size_t>(decimals), ".");
    }
    return (raw < 0 ? "-" : "") + digits;
}

// Below 16 in magnitude: rounded to 17 places (ties to even, as printf does
// on the exact binary value), then half away from zero at `decimals`.
std::string TwoStageText(long double value, int decimals) {
    // Needs a magnitude below 16, which CheckFixedText ensures: two digits, the point and 17
    // places fit easily.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17Lf", std::fabs(value));
    std::string digits(buffer);
    const std::size_t point = digits.find('.');
    digits.erase(point, 1);
    const std::size_t keep = point + static_cast<std::size_t>(decimals);
    // The deciding digit exists only for `decimals` up to 16. 0.125 at 2 decimals gives "012"
    // followed by '5', hence "0.13". A value a hair under one half, such as 0.5 - 2^-60, already
    // became 0.5 in the first stage and so rounds up to "1" at 0 decimals.
    const bool up = digits[keep] >= '5';
    digits.resize(keep);
    // Carries leftwards through nines; running off the front adds a digit. 9.99 at 1 decimal keeps
    // "99", which turns to "00" and then "100", giving "10.0".
    for (std::size_t i = keep; up;) {
        if (i == 0) {
            digits.insert(0, "1");
            break;
        }
        --i;
        if (digits[i] == '9') {
            digits[i] = '0';
        } else {
            ++digits[i];
            break;
        }
    }
    // Counted after the carry, which may have made the integer part one digit longer.
    std::size_t integerDigits = digits.size() - static_cast<std::size_t>(decimals);
    while (integerDigits > 1 && digits[0] == '0') digits.erase(0, 1), --integerDigits;
    if (decimals > 0) digits.insert(integerDigits, ".");
    // The sign comes from the value before rounding, so -0.01 at 1 decimal is expected as "-0.0",
    // while a negative zero gets no minus.
    return (value < 0 ? "-" : "") + digits;
}

void CheckFixedText(long double value, int width, int decimals) {
    const std::string text = FixedText(value, width, decimals);
    // FixedText has already run by now, so even for these values it must return without failing.
    if (!std::isfinite(value) || std::fabs(value) >= 0x1p120L) return;  // any text will do
    const std::size_t blanks = text.find_first_not_of(' ');
    FUZZ_CHECK(blanks != std::string::npos);
    // The width is a minimum: longer numbers are not cut, and blanks may appear only to fill up to
    // exactly that width.
    FUZZ_CHECK(text.size() >= static_cast<std::size_t>(width));
    FUZZ_CHECK(blanks == 0 || text.size() == static_cast<std::size_t>(width));
    const std::string number = text.substr(blanks);
    FUZZ_CHECK(number.find_first_not_of("-.0123456789") == std::string::npos);
    // `decimals` can be as high as 255, but TwoStageText needs a digit after the last one kept.
    if (std::fabs(value) < 16 && decimals <= 16)
        FUZZ_CHECK(number == TwoStageText(value, decimals));
}

void CheckScaledText(std::int64_t raw, int decimals) {
    char buffer[64];
    // Done before the range test, so that WriteScaled also runs on extreme raw values, whose text
    // is not compared.
    const std::string text(buffer, WriteScaled(buffer, raw, decimals));
    if (raw < -32768 || raw > 65535) return;  // the range of the beacon's fields
    FUZZ_CHECK(text == PointMoved(raw, decimals));
    // The floating-point route must give the same text as the integer one: 1234 at 2 decimals is
    // "12.34" both ways.
    const long double value = static_cast<long double>(raw) * ScaleFactor(decimals);
    FUZZ_CHECK(FixedText(value, 0, decimals) == text);
}

std::string SmallText(InputReader& input) {
    const Bytes bytes = input.Take(input.Byte() % 24);
    return {bytes.begin(), bytes.end()};
}

RegionalSettings AnySettings(InputReader& input) {
    RegionalSettings settings;
    const std::uint8_t flags = input.Byte();
    settings.HourLeadingZero = flags & 1;
    settings.TwelveHourClock = flags & 2;
    settings.DesignatorFirst = flags & 4;
    settings.DateSeparator = static_cast<char>(input.Byte());
    settings.TimeSeparator = static_cast<char>(input.Byte());
    settings.ShortDateFormat = SmallText(input);
    settings.AmDesignator = SmallText(input);
    settings.PmDesignator = SmallText(input);
    // The right side of an assignment is evaluated first, so the name's bytes leave the input
    // before the index byte. One month and one day name are replaced; the others keep their
    // defaults.
    settings.LongMonthNames[input.Byte() % 12] = SmallText(input);
    settings.ShortDayNames[input.Byte() % 7] = SmallText(input);
    return settings;
}

void CheckDateTime(InputReader& input) {
    const auto seconds = input.Value<std::int64_t>();
    // Any bit pattern can come up, NaN and the infinities included.
    const auto anyValue = input.Value<double>();
    const RegionalSettings settings = AnySettings(input);
    FUZZ_CHECK(DateTimeText(UnixDateTime(seconds), settings).size() <= 256);
    FUZZ_CHECK(DateTimeText(anyValue, settings).size() <= 256);
}

}  // namespace
}  // namespace velkor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velkor;
    using namespace velkor::fuzz;
    InputReader input(data, size);
    switch (input.Byte() % 4) {
        case 0:
            CheckHexValues(input.RestText());
            break;
        case 1: {
            const long double value = ExtendedValue(input);
            // Read in a statement of its own because the order in which arguments are evaluated is
            // unspecified; two reads inside the call could swap width and decimals.
            const int width = input.Byte();
            CheckFixedText(value, width, input.Byte());
            break;
        }
        case 2: {
            // Mostly the 16-bit raw values of the beacon's fields, sometimes any.
            const std::uint8_t choice = input.Byte();
            // Bit 1 of choice subtracts 2 * 16384 = 32768, so the short form spans 0 to 65535 or
            // -32768 to 32767, just the range CheckScaledText compares.
            const std::int64_t raw = (choice & 1)
                                         ? input.Value<std::int64_t>()
                                         : input.Value<std::uint16_t>() - (choice & 2) * 16384;
            CheckScaledText(raw, (choice >> 2) % 4);
            const auto n = input.Value<std::int64_t>();
            FUZZ_CHECK(DecimalText(n) == std::to_string(n));
            // The low 16 bits are read as signed whatever lies above them: 65535 gives -1.
            FUZZ_CHECK(Signed16(n) == static_cast<std::int16_t>(n & 0xFFFF));
            break;
        }
        default:
            CheckDateTime(input);
            break;
    }
    return 0;
}
