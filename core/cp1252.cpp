// SPDX-License-Identifier: GPL-3.0-or-later
#include "cp1252.h"

#include <cstdint>

namespace velkor {

namespace {

// Code points of 0x80 to 0x9F; the five unassigned bytes keep their C1 code.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Three bytes are the longest form written, enough for what Cp1252ToUtf8 passes in: bytes and
// table entries, all below U+10000. 0x20AC, for instance, comes out as E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The next code point of UTF-8 text at `i`, advancing `i`; nothing when the
// bytes there are not a well-formed sequence (overlong forms, surrogates and
// values past U+10FFFF are not).
std::optional<char32_t> NextCodePoint(std::string_view text, std::size_t& i) {
    // The index moves past the lead byte even when the sequence turns out malformed. The cast
    // keeps bytes from 0x80 up from comparing as negative numbers.
    const auto lead = static_cast<std::uint8_t>(text[i++]);
    if (lead < 0x80) return lead;
    int more = 0;
    char32_t c = 0, least = 0;
    // C0 and C1 are left out because they could begin only overlong two-byte forms.
    if (lead >= 0xC2 && lead < 0xE0) {
        more = 1, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        more = 2, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        more = 3, c = lead & 0x07, least = 0x10000;
    } else {
        return std::nullopt;
    }
    for (; more > 0; --more, ++i) {
        if (i == text.size()) return std::nullopt;
        const auto next = static_cast<std::uint8_t>(text[i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        c = (c << 6) | (next & 0x3F);
    }
    const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
    // The lead byte alone does not reveal longer overlong forms: E0 82 B0 decodes to 0xB0, which
    // is below the 0x800 a three-byte form must reach.
    if (c < least || surrogate || c > 0x10FFFF) return std::nullopt;
    return c;
}

bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        if (!NextCodePoint(text, i)) return false;
    }
    return true;
}

// Code points 0x80 to 0x9F must go through the table: U+0081 is found there and gives byte 0x81,
// while U+0080 is absent and gives nothing. The index gives the byte, so U+2122 at index 25
// becomes 0x99.
std::optional<char> Cp1252Byte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (int i = 0; i < 32; ++i) {
        if (kHighControls[i] == c) return static_cast<char>(0x80 + i);
    }
    return std::nullopt;
}

}  // namespace

// One unconvertible character discards the whole result, so a caller gets no partly converted
// text.
std::optional<std::string> Utf8ToCp1252(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = NextCodePoint(text, i);
        if (!c) return std::nullopt;
        const auto byte = Cp1252Byte(*c);
        if (!byte) return std::nullopt;
        out += *byte;
    }
    return out;
}

std::string Cp1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto byte = static_cast<std::uint8_t>(ch);
        if (byte >= 0x80 && byte < 0xA0) {
            // This range differs from Unicode; the other byte values equal their code points.
            AppendUtf8(out, kHighControls[byte - 0x80]);
        } else {
            AppendUtf8(out, byte);
        }
    }
    return out;
}

std::string DisplayTextToUtf8(std::string_view text) {
    return IsUtf8(text) ? std::string(text) : Cp1252ToUtf8(text);
}

}  // namespace velkor
