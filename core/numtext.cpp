#include "numtext.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// The exact value of the extended number rounded to `places` places, ties to
// even (glibc's printf rounds exactly, in the current mode).
Decimal RoundExactly(long double magnitude, int places) {
    char buffer[160];
    Decimal result;
    if (places >= 0) {
        const int n = std::snprintf(buffer, sizeof buffer, "%.*Lf", places, magnitude);
        for (int i = 0; i < n; ++i) {
            if (buffer[i] != '.') result.digits += buffer[i];
        }
        result.places = places;
        return result;
    }
    // Large magnitudes: round to a count of significant digits instead.
    // 25 digits never round up to the next power of ten, so the exponent is exact.
    std::snprintf(buffer, sizeof buffer, "%.24Le", magnitude);
    const int exponent = std::atoi(std::strchr(buffer, 'e') + 1);
    const int significant = exponent + 1 + places;
    const int n = std::snprintf(buffer, sizeof buffer, "%.*Le", significant - 1, magnitude);
    int i = 0;
    for (; i < n && buffer[i] != 'e'; ++i) {
        if (buffer[i] != '.') result.digits += buffer[i];
    }
    result.places = significant - 1 - std::atoi(buffer + i + 1);
    return result;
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

std::string ScaledText(std::int64_t raw, int decimals) {
    // The magnitude of the most negative value does not fit a signed integer.
    const std::uint64_t magnitude =
        raw < 0 ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude).ptr;
    return PointText(raw < 0, std::string(buffer, end), decimals < 0 ? 0 : decimals);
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
