#include "controls.h"

namespace velkor {

Control::Control(std::string name, bool visible) : name_(std::move(name)), visible_(visible) {}

void Control::SetVisible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    Changed();
}

void Control::Changed() {
    if (onChange_) onChange_();
}

Label::Label(std::string name, std::string text)
    : Control(std::move(name)), text_(std::move(text)) {}

void Label::SetText(std::string text) {
    if (text_ == text) return;
    text_ = std::move(text);
    Changed();
}

Edit::Edit(std::string name) : Control(std::move(name), true) {}

void Edit::SetText(std::string text) {
    if (text_ == text) return;
    text_ = std::move(text);
    Changed();
}

UpDown::UpDown(std::string name, std::int32_t min, std::int32_t max, std::int32_t position)
    : Control(std::move(name)), min_(min), max_(max), position_(position) {}

void UpDown::SetMax(std::int32_t max) {
    if (max_ == max) return;
    max_ = max;
    Changed();
}

void UpDown::SetPosition(std::int32_t position) {
    if (position_ == position) return;
    position_ = position;
    Changed();
}

bool UpDown::Click(UpDownButton button) {
    // No wrapping: a step past either end is no step at all.
    if (button == UpDownButton::Up ? position_ >= max_ : position_ <= min_) return false;
    SetPosition(button == UpDownButton::Up ? position_ + 1 : position_ - 1);
    if (onClick_) onClick_(button);
    return true;
}

MenuItem::MenuItem(std::string name, std::string caption, bool enabled)
    : Control(std::move(name), true), caption_(std::move(caption)), enabled_(enabled) {}

void MenuItem::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    Changed();
}

void MenuItem::Click() {
    if (enabled_ && onClick_) onClick_();
}

}  // namespace velkor
