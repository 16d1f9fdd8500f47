// SPDX-License-Identifier: GPL-3.0-or-later
#include "updown.h"

#include <QToolButton>

namespace velkor::qt {

namespace {

// The parent owns the button and is also the connection's context, so the click handler is
// disconnected when the parent goes.
QToolButton* MakeArrow(QWidget* parent, Qt::ArrowType arrow, std::function<void()> click) {
    auto* button = new QToolButton(parent);
    button->setArrowType(arrow);
    // A click on an arrow leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::NoFocus);
    // Holding the arrow emits clicked repeatedly, and each one runs the handler.
    button->setAutoRepeat(true);
    QObject::connect(button, &QToolButton::clicked, parent, std::move(click));
    return button;
}

}  // namespace

UpDownWidget::UpDownWidget(QWidget* parent, std::function<void(UpDownButton)> click)
    : QWidget(parent),
      up_(MakeArrow(this, Qt::UpArrow, [click] { click(UpDownButton::Up); })),
      down_(MakeArrow(this, Qt::DownArrow, [click] { click(UpDownButton::Down); })) {
    setFixedSize(20, 25);
    up_->setGeometry(0, 0, 20, 12);
    // No layout is used: heights 12 and 13 together fill the fixed 25 pixels.
    down_->setGeometry(0, 12, 20, 13);
}

QToolButton& UpDownWidget::Arrow(UpDownButton button) {
    return button == UpDownButton::Up ? *up_ : *down_;
}

void UpDownWidget::Hold() {
    for (QToolButton* arrow : {up_, down_}) arrow->setDown(false);  // stops the repeat
    setEnabled(false);
}

void UpDownWidget::Resume() {
    // Both arrows come back released, so repeating needs a new press.
    for (QToolButton* arrow : {up_, down_}) arrow->setDown(false);
    setEnabled(true);
}

}  // namespace velkor::qt
