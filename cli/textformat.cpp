// Plain text: the file summary, then for each frame the texts of the visible
// labels in reading order, as the window shows them when the frame is selected.

#include <algorithm>
#include <array>

#include "cp1252.h"
#include "formats.h"

namespace velkor {

namespace {

struct LabelPlace {
    int label;
    int left;
    int top;
};

// Where each label stands in the window (its designed left and top edges).
constexpr std::array<LabelPlace, 33> kLabelPlaces{{
    {1, 224, 80},   {2, 24, 80},   {3, 312, 232},  {4, 312, 48},   {5, 24, 144},   {6, 24, 232},
    {7, 24, 256},   {8, 312, 256}, {9, 24, 280},   {10, 312, 280}, {11, 24, 304},  {12, 312, 304},
    {13, 16, 208},  {14, 16, 120}, {15, 152, 168}, {16, 24, 168},  {17, 320, 168}, {18, 432, 168},
    {19, 24, 328},  {20, 24, 48},  {21, 312, 328}, {22, 24, 352},  {23, 312, 352}, {24, 24, 376},
    {25, 312, 376}, {26, 24, 400}, {27, 312, 400}, {28, 24, 424},  {29, 312, 424}, {30, 24, 448},
    {31, 24, 512},  {32, 24, 536}, {33, 16, 488},
}};

// Label numbers top to bottom, and left to right within a row.
constexpr std::array<int, 33> ReadingOrder() {
    std::array<LabelPlace, 33> places = kLabelPlaces;
    std::sort(places.begin(), places.end(), [](const LabelPlace& a, const LabelPlace& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    std::array<int, 33> order{};
    std::transform(places.begin(), places.end(), order.begin(),
                   [](const LabelPlace& place) { return place.label; });
    return order;
}
constexpr std::array<int, 33> kReadingOrder = ReadingOrder();

// The summary labels do not change from frame to frame: printed once, first.
constexpr int kCountLabel = 4;
constexpr int kFromToLabel = 5;
bool IsSummary(int label) {
    return label == kCountLabel || label == kFromToLabel;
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
// control (a call sign may hold any byte): the control pictures for 0 to 31
// and 127, and U+FFFD for the five codes Windows-1252 leaves unassigned, which
// would become C1 controls. Empty for every other code.
std::string_view VisibleSymbol(unsigned char code) {
    if (code < 32) return {kControlPictures[code].data(), 3};
    switch (code) {
        case 0x7F:
            return "\xE2\x90\xA1";
        case 0x81:
        case 0x8D:
        case 0x8F:
        case 0x90:
        case 0x9D:
            return "\xEF\xBF\xBD";
        default:
            return {};
    }
}

class TextFormat : public Format {
  public:
    explicit TextFormat(OutBuffer& out) : out_(out) {}

    bool StepsThroughFrames() const override { return true; }

    void Shown(DumpEvent event, const TForm1& form, const Reported&) override {
        if (event == DumpEvent::Open) {
            Line(form.Edit1.Text());
            for (const int label : {kCountLabel, kFromToLabel}) Print(LabelOf(form, label));
        }
        out_.Append('\n');
        for (const int label : kReadingOrder) {
            if (!IsSummary(label)) Print(LabelOf(form, label));
        }
    }

  private:
    // A label the window shows with an empty text shows nothing: no line.
    void Print(const Label& label) {
        if (label.Visible() && !label.Text().empty()) Line(label.Text());
    }
    void Line(std::string_view cp1252Text) {
        std::size_t runStart = 0;
        for (std::size_t i = 0; i < cp1252Text.size(); ++i) {
            const std::string_view symbol =
                VisibleSymbol(static_cast<unsigned char>(cp1252Text[i]));
            if (symbol.empty()) continue;
            out_.Append(Cp1252ToUtf8(cp1252Text.substr(runStart, i - runStart)));
            out_.Append(symbol);
            runStart = i + 1;
        }
        out_.Append(Cp1252ToUtf8(cp1252Text.substr(runStart)));
        out_.Append('\n');
    }

    OutBuffer& out_;
};

}  // namespace

std::unique_ptr<Format> MakeTextFormat(OutBuffer& out) {
    return std::make_unique<TextFormat>(out);
}

}  // namespace velkor
