// SPDX-License-Identifier: GPL-3.0-or-later
#include "layout.h"

#include <QWidget>
#include <algorithm>

namespace velkor::qt {

QRect RectOf(const ControlPlace& place) {
    return {place.left, place.top, place.width, place.height};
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
