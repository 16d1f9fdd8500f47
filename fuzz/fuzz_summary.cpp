// SPDX-License-Identifier: GPL-3.0-or-later
// The file summary texts, call signs and unescaping on arbitrary frames and
// arbitrary texts: only the conversion failure of a missing byte may be thrown.

#include <string>
#include <vector>

#include "failure.h"
#include "framelists.h"
#include "frametext.h"
#include "hextext.h"
#include "support.h"

namespace velkor::fuzz {
namespace {

const std::string kMissingByte = "'$' is not a valid integer value";

void CheckCallSign(Bytes frame, int count) {
    try {
        const std::string text = CallSignText(frame, count);
        FUZZ_CHECK(static_cast<std::size_t>(count) <= frame.size());
        FUZZ_CHECK(text.size() == static_cast<std::size_t>(count));
        for (int k = 0; k < count; ++k)
            FUZZ_CHECK(static_cast<std::uint8_t>(text[k]) == frame[k] / 2);
    } catch (const ConvertError& error) {
        FUZZ_CHECK(static_cast<std::size_t>(count) > frame.size());
        FUZZ_CHECK(error.what() == kMissingByte);
    }
}

void CheckFromTo(Bytes frame) {
    try {
        const std::string text = FromToText(frame);
        FUZZ_CHECK(frame.size() >= 13);
        FUZZ_CHECK(text == "from:  " + CallSignText(frame.subspan(7), 6) +
                               "      to:  " + CallSignText(frame, 6));
    } catch (const ConvertError& error) {
        FUZZ_CHECK(frame.size() < 13);
        FUZZ_CHECK(error.what() == kMissingByte);
    }
}

void CheckCount(std::int32_t count) {
    const std::string expected =
        " This file contains  " + std::to_string(count) + (count == 1 ? "  frame" : "  frames");
    FUZZ_CHECK(CountText(count) == expected);
}

// The text and the byte forms of unescaping agree, and neither ever grows.
void CheckUnescaping(Bytes frame) {
    std::vector<std::uint8_t> bytes(frame.size() + 1, 0xEE);
    const std::size_t length = Unescape(frame.data(), frame.size(), bytes.data());
    FUZZ_CHECK(length <= frame.size());
    FUZZ_CHECK(bytes[frame.size()] == 0xEE);  // nothing written past the source's length
    bytes.resize(length);
    FUZZ_CHECK(test::UnescapeFrameText(FrameText(frame)) == FrameText(bytes));
}

}  // namespace
}  // namespace velkor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velkor;
    using namespace velkor::fuzz;
    // Any text at all, not only the FrameText form, must unescape safely.
    const std::string_view anyText(reinterpret_cast<const char*>(data), size);
    FUZZ_CHECK(test::UnescapeFrameText(anyText).size() <= size);

    InputReader input(data, size);
    const int callSignLength = input.Byte() % 20;
    const auto count = input.Value<std::int32_t>();
    const Bytes frame = input.Rest();
    FUZZ_CHECK(FrameText(frame).size() == 3 * frame.size());
    CheckCallSign(frame, callSignLength);
    CheckFromTo(frame);
    CheckCount(count);
    CheckUnescaping(frame);
    return 0;
}
