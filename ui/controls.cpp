// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls.h"

#include <algorithm>

namespace velkor {

// Carries the state changes of the controls and the calls that follow from them. Setters go
// through Update, which stores a value only when it differs and then calls Changed for the
// observer. User actions enter through Click and JumpTo, which change the state first and run the
// click handler afterwards.
Control::Control(std::string name, bool visible) : name_(std::move(name)), visible_(visible) {}

void Control::Changed() {
    if (onChange_) onChange_();
}

TextControl::TextControl(std::string name, bool visible, std::string text)
    : Control(std::move(name), visible), text_(std::move(text)) {}

UpDown::UpDown(std::string name, std::int32_t min, std::int32_t max, std::int32_t position)
    : Control(std::move(name)), min_(min), max_(max), position_(position) {}

bool UpDown::Click(UpDownButton button) {
    // No wrapping: a step past either end is no step at all.
    if (button == UpDownButton::Up ? position_ >= max_ : position_ <= min_) return false;
    // The position moves before the handler runs, so the handler reads the new one; if it throws,
    // the position stays moved.
    SetPosition(button == UpDownButton::Up ? position_ + 1 : position_ - 1);
    if (onClick_) onClick_(button);
    return true;
}

bool UpDown::JumpTo(std::int32_t position) {
    // With limits 0 and 10 and position 4, a jump to 25 becomes 10 and runs the handler once, with
    // Up. The clamp needs min_ not above max_.
    position = std::clamp(position, min_, max_);
    if (position == position_) return false;
    const UpDownButton button = position > position_ ? UpDownButton::Up : UpDownButton::Down;
    SetPosition(position);
    if (onClick_) onClick_(button);
    return true;
}

MenuItem::MenuItem(std::string name, std::string caption, bool enabled)
    : Control(std::move(name), true), caption_(std::move(caption)), enabled_(enabled) {}

void MenuItem::Click() {
    if (enabled_ && onClick_) onClick_();
}

}  // namespace velkor
