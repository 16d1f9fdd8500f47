// SPDX-License-Identifier: GPL-3.0-or-later
#include "labeltext.h"

#include <algorithm>
#include <array>
#include <tuple>

#include "Unit1Layout.h"
#include "cp1252.h"

namespace velkor {

namespace {

// The labels top to bottom, and left to right within a row, as designed.
std::vector<const Label*> InReadingOrder(const TForm1& form) {
    std::vector<const Label*> labels;
    for (const Control* control : form.Controls()) {
        if (const auto* label = dynamic_cast<const Label*>(control)) labels.push_back(label);
    }
    std::ranges::sort(labels, [](const Label* a, const Label* b) {
        const ControlPlace placeA = PlaceOf(a->Name()), placeB = PlaceOf(b->Name());
        return std::tie(placeA.top, placeA.left) < std::tie(placeB.top, placeB.left);
    });
    return labels;
}

// UTF-8 of the control pictures U+2400 to U+241F, for the codes 0 to 31.
constexpr std::array<std::array<char, 3>, 32> ControlPictures() {
    std::array<std::array<char, 3>, 32> pictures{};
    for (int code = 0; code < 32; ++code) {
        pictures[code] = {'\xE2', '\x90', static_cast<char>(0x80 + code)};
    }
    return pictures;
}
constexpr std::array<std::array<char, 3>, 32> kControlPictures = ControlPictures();

// What the text output shows instead of a code a terminal would take as a
// control (a call sign may hold any byte), for the UTF-8 sequence at `at`: the
// control pictures for 0 to 31 and 127, and U+FFFD for the C1 controls U+0080
// to U+009F (the five codes Windows-1252 leaves unassigned become these).
// Empty for every other sequence.
std::string_view VisibleSymbol(std::string_view utf8, std::size_t at) {
    const auto code = static_cast<unsigned char>(utf8[at]);
    if (code < 32) return {kControlPictures[code].data(), 3};
    if (code == 0x7F) return "\xE2\x90\xA1";
    const bool c1 =
        code == 0xC2 && at + 1 < utf8.size() && static_cast<unsigned char>(utf8[at + 1]) < 0xA0;
    return c1 ? "\xEF\xBF\xBD" : std::string_view();
}

}  // namespace

void LabelPrinter::Line(std::string_view shownText) {
    const std::string utf8 = DisplayTextToUtf8(shownText);
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const std::string_view symbol = VisibleSymbol(utf8, i);
        if (symbol.empty()) continue;
        out_.Append(std::string_view(utf8).substr(runStart, i - runStart));
        out_.Append(symbol);
        if (utf8[i] == '\xC2') ++i;  // a C1 control is two bytes long
        runStart = i + 1;
    }
    out_.Append(std::string_view(utf8).substr(runStart));
    out_.Append('\n');
}

// A label the window shows with an empty text shows nothing: no line.
void LabelPrinter::Print(const Label& label) {
    if (label.Visible() && !label.Text().empty()) Line(label.Text());
}

void LabelPrinter::Frame(const TForm1& form) {
    if (readingOrder_.empty()) readingOrder_ = InReadingOrder(form);
    out_.Append('\n');
    for (const Label* label : readingOrder_) {
        if (label != &form.Label4 && label != &form.Label5) Print(*label);
    }
}

}  // namespace velkor
