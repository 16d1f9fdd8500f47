// SPDX-License-Identifier: GPL-3.0-or-later
#include "numtext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "failure.h"

namespace velkor {

namespace {

// A decimal number: the integer `digits` times 10^-places (places may be negative).
struct Decimal {
    std::string digits;
    int places;
};

// Places after the point that remove the binary representation error of a
// magnitude: 17 below 16, fewer above so that at least 18 significant digits
// stay. The decimal exponent is estimated from the binary one, which keeps 18
// or 19 significant digits.
int RepresentationPlaces(long double magnitude) {
    int exponent = 0;
    std::frexp(magnitude, &exponent);  // magnitude < 2^exponent
    const int binaryExponent = exponent - 1;
    if (binaryExponent < 4) return 17;
    constexpr long double kLog10Of2 = 0.301029995663981195213738894724493027L;
    return 17 - static_cast<int>(std::floor(binaryExponent * kLog10Of2));
}

// The characters of a number text without its point.
std::string WithoutPoint(const char* begin, const char* end) {
    std::string digits(begin, end);
    std::erase(digits, '.');
    return digits;
}

// The magnitude in scientific form with `precision` digits after the point.
struct Scientific {
    std::string digits;
    int exponent;
};

Scientific ScientificForm(long double magnitude, int precision) {
    char buffer[160];
    const char* end = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                    std::chars_format::scientific, precision)
                          .ptr;
    const char* e = std::find(static_cast<const char*>(buffer), end, 'e');
    int exponent = 0;
    std::from_chars(e[1] == '+' ? e + 2 : e + 1, end, exponent);
    return {WithoutPoint(buffer, e), exponent};
}

// The exact value of the extended number rounded to `places` places, ties to
// even. std::to_chars rounds exactly and, unlike printf, never looks at the
// process locale: the digits are the same in every regional setting.
Decimal RoundExactly(long double magnitude, int places) {
    if (places >= 0) {
        char buffer[160];
        const char* end = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                        std::chars_format::fixed, places)
                              .ptr;
        return {WithoutPoint(buffer, end), places};
    }
    // Large magnitudes: round to a count of significant digits instead.
    // 25 digits never round up to the next power of ten, so the exponent is exact.
    const int significant = ScientificForm(magnitude, 24).exponent + 1 + places;
    Scientific rounded = ScientificForm(magnitude, significant - 1);
    return {std::move(rounded.digits), significant - 1 - rounded.exponent};
}

// Rounds half away from zero to `decimals` places: the digits of the result.
std::string RoundHalfUp(Decimal number, int decimals) {
    if (number.places <= decimals) {
        number.digits.append(static_cast<std::size_t>(decimals - number.places), '0');
        return number.digits;
    }
    const std::size_t dropped = static_cast<std::size_t>(number.places - decimals);
    std::string kept = number.digits.substr(0, number.digits.size() - dropped);
    if (number.digits[kept.size()] >= '5') {
        std::size_t i = kept.size();
        while (i > 0 && kept[i - 1] == '9') kept[--i] = '0';
        if (i == 0) {
            kept.insert(kept.begin(), '1');
        } else {
            ++kept[i - 1];
        }
    }
    return kept;
}

// "-" (when asked), integer digits without leading zeros ("0" when none), and
// the last `decimals` digits after a point.
std::string PointText(bool negative, std::string digits, int decimals) {
    const std::size_t fraction = static_cast<std::size_t>(decimals);
    if (digits.size() <= fraction) digits.insert(0, fraction + 1 - digits.size(), '0');
    std::size_t first = 0;
    while (first + 1 < digits.size() - fraction && digits[first] == '0') ++first;
    std::string text = negative ? "-" : "";
    text.append(digits, first, digits.size() - fraction - first);
    if (fraction > 0) {
        text += '.';
        text.append(digits, digits.size() - fraction, fraction);
    }
    return text;
}

std::string PadLeft(std::string text, int width) {
    if (static_cast<int>(text.size()) < width) {
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    }
    return text;
}

[[noreturn]] void Fail(std::string_view text) {
    throw ConvertError(text);
}

// Steps shared by both readings: blanks, "$", at least one digit, digits only.
// `limit` is the largest value that may take one more digit.
std::uint64_t ReadHex(std::string_view text, std::uint64_t limit) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == text.size() || text[i] != '$' || i + 1 == text.size()) Fail(text);
    std::uint64_t value = 0;
    for (++i; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            Fail(text);
        }
        if (value > limit) Fail(text);
        value = value * 16 + static_cast<std::uint64_t>(digit);
    }
    return value;
}

}  // namespace

std::string FixedText(long double value, int width, int decimals) {
    if (std::isnan(value)) return PadLeft("NAN", width);
    if (std::isinf(value)) return PadLeft(value < 0 ? "-INF" : "INF", width);
    if (decimals < 0) decimals = 0;
    const long double magnitude = std::fabs(value);
    const Decimal exact = RoundExactly(magnitude, RepresentationPlaces(magnitude));
    return PadLeft(PointText(value < 0, RoundHalfUp(exact, decimals), decimals), width);
}

char* WriteScaled(char* out, std::int64_t raw, int decimals) {
    if (decimals < 0) decimals = 0;
    if (raw < 0) *out++ = '-';
    const std::uint64_t magnitude =
        raw < 0 ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
    char buffer[48];
    char* digits = buffer + 24;
    int length = static_cast<int>(std::to_chars(digits, digits + 20, magnitude).ptr - digits);
    // Leading zeros so that one digit stands before the point: 5 with 3 decimals is 0.005.
    for (; length < decimals + 1; ++length) *--digits = '0';
    const int whole = length - decimals;
    std::memcpy(out, digits, static_cast<std::size_t>(whole));
    out += whole;
    if (decimals == 0) return out;
    *out++ = '.';
    std::memcpy(out, digits + whole, static_cast<std::size_t>(decimals));
    return out + decimals;
}

std::string DecimalText(std::int64_t n) {
    char buffer[24];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, n).ptr);
}

std::int32_t HexValue(std::string_view text) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(ReadHex(text, 0x0FFFFFFF)));
}

std::int64_t HexValue64(std::string_view text) {
    return static_cast<std::int64_t>(ReadHex(text, 0x07FFFFFFFFFFFFFF));
}

std::int32_t Signed16(std::int64_t n) {
    return static_cast<std::int16_t>(n & 0xFFFF);
}

long double ScaleFactor(int decimals) {
    // 10^k is exact in 80 bits up to k = 27, so one division gives the
    // extended value nearest to 10^-k.
    long double power = 1.0L;
    for (int i = 0; i < decimals; ++i) power *= 10.0L;
    return 1.0L / power;
}

}  // namespace velkor
