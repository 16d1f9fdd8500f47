#include "layout.h"

#include <QWidget>
#include <algorithm>
#include <map>

namespace velkor::qt {

namespace {

const std::map<std::string, Placement>& Design() {
    using F = FontRole;
    static const std::map<std::string, Placement> design{
        {"Bevel3", {{8, 480, 545, 81}}},
        {"Bevel2", {{8, 200, 545, 273}}},
        {"Bevel1", {{8, 112, 545, 81}}},
        {"Label4", {{312, 48, 35, 13}, F::Label}},
        {"Label1", {{224, 80, 8, 13}, F::Label}},
        {"Label2", {{24, 80, 190, 13}, F::Label}},
        {"Label3", {{312, 232, 39, 13}, F::Label}},
        {"Image1", {{40, 48, 479, 496}}},
        {"Label5", {{24, 144, 39, 13}, F::Label}},
        {"Label7", {{24, 256, 39, 13}, F::Label}},
        {"Label9", {{24, 280, 39, 13}, F::Label}},
        {"Label8", {{312, 256, 39, 13}, F::Label}},
        {"Label10", {{312, 280, 46, 13}, F::Label}},
        {"Label11", {{24, 304, 46, 13}, F::Label}},
        {"Label20", {{24, 48, 46, 13}, F::Label}},
        {"Label12", {{312, 304, 46, 13}, F::Label}},
        {"Label6", {{24, 232, 39, 13}, F::Label}},
        {"Label13", {{16, 208, 67, 14}}},
        {"Label14", {{16, 120, 30, 14}}},
        {"Label15", {{152, 168, 38, 14}}},
        {"Label16", {{24, 168, 38, 14}}},
        {"Label17", {{320, 168, 38, 14}}},
        {"Label18", {{432, 168, 38, 14}}},
        {"Label19", {{24, 328, 46, 13}, F::Label}},
        {"Label21", {{312, 328, 46, 13}, F::Label}},
        {"Label22", {{24, 352, 46, 13}, F::Label}},
        {"Label23", {{312, 352, 46, 13}, F::Label}},
        {"Label24", {{24, 376, 46, 13}, F::Label}},
        {"Label25", {{312, 376, 46, 13}, F::Label}},
        {"Label26", {{24, 400, 46, 13}, F::Label}},
        {"Label27", {{312, 400, 46, 13}, F::Label}},
        {"Label28", {{24, 424, 46, 13}, F::Label}},
        {"Label29", {{312, 424, 46, 13}, F::Label}},
        {"Label30", {{24, 448, 46, 13}, F::Label}},
        {"Label31", {{24, 512, 35, 12}, F::Hex}},
        {"Label32", {{24, 536, 35, 12}, F::Hex}},
        {"Label33", {{16, 488, 115, 14}}},
        {"Edit1", {{8, 8, 545, 22}}},
        {"UpDown1", {{248, 72, 20, 25}}},
    };
    return design;
}

}  // namespace

Placement PlacementOf(const std::string& controlName) {
    const auto found = Design().find(controlName);
    return found == Design().end() ? Placement{} : found->second;
}

QFont FontFor(FontRole role) {
    QFont font(role == FontRole::Hex ? "Liberation Mono" : "Liberation Sans");
    font.setStyleHint(role == FontRole::Hex ? QFont::TypeWriter : QFont::SansSerif);
    font.setPixelSize(role == FontRole::Hex ? 12 : 11);
    font.setBold(role == FontRole::Label);
    if (role == FontRole::Hex) {
        // 32 bytes of hex stand on one line of the 545-pixel frame: a console
        // font's narrow cells, which a 12-pixel Liberation Mono only keeps
        // when condensed.
        font.setStretch(75);
    }
    return font;
}

void CentreOn(QWidget& window, const QRect& area) {
    const QSize size = window.frameGeometry().size();
    const int left = area.left() + (area.width() - size.width()) / 2;
    const int top = area.top() + (area.height() - size.height()) / 2;
    window.move(std::max(left, 0), std::max(top, 0));
}

}  // namespace velkor::qt
