// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Just enough of a JSON reader to check velkor-dump's lines: objects, strings,
// numbers without exponent, true, false, null. Anything else, or trailing text, fails the read.

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velkor::test {

// Parses one JSON value from text in memory into a tree of Json nodes, and checks text for
// well-formed UTF-8. JsonReader::Read is the way in: it makes a reader whose cursor at_ moves
// forward over text_, and Value calls itself for the members of an object, so nesting follows the
// call stack. Each helper starts where the one before left the cursor. A failed read or a missing
// key throws, so a test can chain lookups without checking the steps between. IsUtf8 stands apart
// and shares no state with the reader.
struct Json {
    enum class Kind { Null, Bool, Number, String, Object } kind = Kind::Null;
    bool boolean = false;
    // Stays 0 for a number with a decimal point: 2.5 is kept only as the text "2.5" in `string`.
    std::int64_t number = 0;  // an integer's value
    std::string string;       // a string's value, or a number's text
    std::map<std::string, Json> members;

    // Unlike std::map's own operator[], this never inserts: a missing key, or a lookup in a value
    // that is no object, throws with the key's name.
    const Json& operator[](const std::string& key) const {
        const auto it = members.find(key);
        if (kind != Kind::Object || it == members.end()) throw std::runtime_error("no " + key);
        return it->second;
    }
};

class JsonReader {
  public:
    // Throws std::runtime_error when `text` is not one JSON value.
    static Json Read(std::string_view text) {
        JsonReader reader(text);
        Json value = reader.Value();
        // Value stops right behind what it read, so blanks at the end are skipped here before the
        // check that nothing is left.
        reader.Blanks();
        if (reader.at_ != text.size()) reader.Fail("text after the value");
        return value;
    }

  private:
    explicit JsonReader(std::string_view text) : text_(text) {}

    [[noreturn]] void Fail(const std::string& what) const {
        throw std::runtime_error(what + " at " + std::to_string(at_));
    }
    void Blanks() {
        while (at_ < text_.size() &&
               std::string_view(" \t\r\n").find(text_[at_]) != std::string_view::npos)
            ++at_;
    }
    char Next() {
        if (at_ >= text_.size()) Fail("unexpected end");
        return text_[at_++];
    }
    void Expect(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) Fail("expected " + std::string(word));
        at_ += word.size();
    }

    Json Value() {
        Blanks();
        Json value;
        // At the end of the text c is '\0', which matches no branch below and so fails in
        // Expect("null"), as an array's '[' does.
        const char c = at_ < text_.size() ? text_[at_] : '\0';
        if (c == '{') {
            value.kind = Json::Kind::Object;
            ++at_;
            Blanks();
            if (text_[at_] == '}') return ++at_, value;
            for (;;) {
                Blanks();
                if (Next() != '"') Fail("expected a key");
                const std::string key = StringRest();
                Blanks();
                if (Next() != ':') Fail("expected ':'");
                // emplace keeps the first entry of a key and returns false for a second, which
                // makes a repeated key a failure instead of a silent loss.
                if (!value.members.emplace(key, Value()).second) Fail("duplicate key " + key);
                Blanks();
                // After a comma the loop insists on another key, so `{"a":1,}` fails.
                const char separator = Next();
                if (separator == '}') return value;
                if (separator != ',') Fail("expected ',' or '}'");
            }
        }
        if (c == '"') {
            ++at_;
            value.kind = Json::Kind::String;
            value.string = StringRest();
        } else if (c == '-' || (c >= '0' && c <= '9')) {
            value.kind = Json::Kind::Number;
            const std::size_t start = at_;
            if (c == '-') ++at_;
            if (Digits() == 0) Fail("expected digits");
            // An exponent is left unread: in 1e5 the digits end at the 'e', and the caller then
            // fails on the rest.
            if (at_ < text_.size() && text_[at_] == '.') {
                ++at_;
                if (Digits() == 0) Fail("expected digits after '.'");
            }
            value.string = text_.substr(start, at_ - start);
            if (value.string.find('.') == std::string::npos)
                value.number = std::stoll(value.string);
        } else if (c == 't' || c == 'f') {
            value.kind = Json::Kind::Bool;
            // The first letter picks the value; Expect then checks the whole word, so `tru` fails.
            value.boolean = c == 't';
            Expect(value.boolean ? "true" : "false");
        } else {
            Expect("null");
        }
        return value;
    }

    std::size_t Digits() {
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') ++at_;
        return at_ - start;
    }

    // The rest of a string after its opening quote, unescaped, in UTF-8.
    std::string StringRest() {
        std::string out;
        for (;;) {
            const char c = Next();
            if (c == '"') return out;
            // The cast matters where char is signed: the bytes of raw UTF-8, 0x80 and up, would be
            // negative there and pass for control characters.
            if (static_cast<unsigned char>(c) < 0x20) Fail("raw control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            const char escaped = Next();
            // The two strings run in parallel: 'n' is at index 5 of the first, and index 5 of the
            // second is the line feed.
            const std::string_view simple = "\"\\/bfnrt", meaning = "\"\\/\b\f\n\r\t";
            if (const auto k = simple.find(escaped); k != std::string_view::npos) {
                out += meaning[k];
            } else if (escaped == 'u') {
                const auto code = static_cast<char32_t>(
                    std::stoul(std::string(text_.substr(at_, 4)), nullptr, 16));
                at_ += 4;
                if (code >= 0x80) Fail("only ASCII is expected escaped");  // the rest is raw UTF-8
                out += static_cast<char>(code);
            } else {
                Fail("bad escape");
            }
        }
    }

    // A view, not a copy: the text must outlive the reader. The Json it returns holds its own
    // strings.
    std::string_view text_;
    std::size_t at_ = 0;
};

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates).
inline bool IsUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // 0x80 to 0xC1 can start no character (continuation bytes, and leads of overlong forms
        // only), and from 0xF5 on the code would pass 0x10FFFF; they get length 0.
        const int length = lead < 0x80                   ? 1
                           : lead >= 0xC2 && lead < 0xE0 ? 2
                           : lead >= 0xE0 && lead < 0xF0 ? 3
                           : lead >= 0xF0 && lead < 0xF5 ? 4
                                                         : 0;
        // Checked before the loop below, which reads up to text[i + length - 1].
        if (length == 0 || i + length > text.size()) return false;
        // The mask keeps the payload bits of the lead: for C3 A9 it is 0x1F, giving 3, and the
        // next byte makes (3 << 6) | 0x29 = 0xE9.
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Indexed by length: the smallest code that needs so many bytes. E0 80 80 decodes to 0,
        // below 0x800, and is refused as overlong.
        const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || (code >= 0xD800 && code < 0xE000) || code > 0x10FFFF)
            return false;
        i += length;
    }
    return true;
}

}  // namespace velkor::test
