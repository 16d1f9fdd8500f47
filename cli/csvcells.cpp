/*
 * Writes a raw integer as a decimal number into the caller's buffer, placing the point among its
 * digits without floating-point arithmetic.
 */
#include "csvcells.h"

#include <charconv>
#include <cstring>

namespace velkor {

char* WriteScaled(char* out, std::int64_t raw, int decimals) {
    if (decimals < 0) decimals = 0;
    if (raw < 0) *out++ = '-';
    // Negating as unsigned keeps the most negative value defined, whose magnitude no int64_t can
    // hold.
    const std::uint64_t magnitude =
        raw < 0 ? 0 - static_cast<std::uint64_t>(raw) : static_cast<std::uint64_t>(raw);
    // The digits start in the middle, leaving 24 bytes in front for leading zeros.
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

}  // namespace velkor
