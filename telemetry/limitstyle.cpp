// SPDX-License-Identifier: GPL-3.0-or-later
#include "limitstyle.h"

#include <QPainter>
#include <QPolygonF>

namespace velkor::telemetry {

namespace {

// Turns a limit state into what the window can paint or write: a cell background, a small pixmap
// or a character. Green has none of the three, so each public function returns an empty value for
// it.
constexpr int kMarkSize = 10;

QColor MarkColour(LimitState state) {
    return state == LimitState::Red ? QColor(200, 0, 0) : QColor(190, 140, 0);
}

QPixmap MakeMark(LimitState state) {
    QPixmap mark(kMarkSize, kMarkSize);
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(MarkColour(state));
    // Without a pen only the filled area counts: the square covers pixels 1 to 8 of 10 and leaves
    // a transparent border one pixel wide.
    if (state == LimitState::Red) {
        painter.drawRect(1, 1, kMarkSize - 2, kMarkSize - 2);
    } else {
        painter.drawPolygon(
            QPolygonF({QPointF(kMarkSize / 2.0, 0.5), QPointF(kMarkSize - 0.5, kMarkSize - 1.0),
                       QPointF(0.5, kMarkSize - 1.0)}));
    }
    return mark;
}

}  // namespace

QColor LimitColour(LimitState state) {
    switch (state) {
        case LimitState::Yellow:
            return QColor(255, 236, 150);
        case LimitState::Red:
            return QColor(255, 170, 170);
        case LimitState::Green:
            break;
    }
    // An invalid QColor, which callers can tell from a real colour with isValid().
    return {};
}

QPixmap LimitMark(LimitState state) {
    // Made once each: the view asks for every visible cell on every repaint.
    static const QPixmap yellow = MakeMark(LimitState::Yellow);
    // Built on the first call, not at program load, because a QPixmap needs the application object
    // to exist.
    static const QPixmap red = MakeMark(LimitState::Red);
    if (state == LimitState::Green) return {};
    return state == LimitState::Red ? red : yellow;
}

QString LimitSign(LimitState state) {
    switch (state) {
        case LimitState::Yellow:
            return QStringLiteral("\u25B2");
        case LimitState::Red:
            return QStringLiteral("\u25A0");
        case LimitState::Green:
            break;
    }
    return {};
}

}  // namespace velkor::telemetry
