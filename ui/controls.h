// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small stand-in for the window toolkit: each control holds its state and
// tells its observer when that state changes. The forms are built on these,
// so every handler runs without a display; the Qt layer mirrors them.

#include <cstdint>
#include <functional>
#include <string>

namespace velkor {

class Control {
  public:
    explicit Control(std::string name, bool visible = false);
    virtual ~Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& Name() const { return name_; }
    bool Visible() const { return visible_; }
    void SetVisible(bool visible) { Update(visible_, visible); }
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }

    // One observer a control (the Qt mirror, or a test).
    void Observe(std::function<void()> onChange) { onChange_ = std::move(onChange); }

  protected:
    void Changed();
    // Sets a piece of state and tells the observer, when it changes.
    template <typename T>
    void Update(T& state, T value) {
        if (state == value) return;
        state = std::move(value);
        Changed();
    }

  private:
    std::string name_;
    bool visible_;
    std::function<void()> onChange_;
};

// A control that shows a text: 8-bit Windows-1252 text.
class TextControl : public Control {
  public:
    TextControl(std::string name, bool visible, std::string text);
    const std::string& Text() const { return text_; }
    void SetText(std::string text) { Update(text_, std::move(text)); }

  private:
    std::string text_;
};

class Label : public TextControl {
  public:
    Label(std::string name, std::string text)
        : TextControl(std::move(name), false, std::move(text)) {}
};

class Bevel : public Control {
  public:
    using Control::Control;
};

class Image : public Control {
  public:
    using Control::Control;
};

// The read-only one-line text box.
class Edit : public TextControl {
  public:
    explicit Edit(std::string name) : TextControl(std::move(name), true, "") {}
};

enum class UpDownButton { Up, Down };

// The up-down arrow pair: a click moves the position one step towards the
// maximum (Up) or the minimum (Down); a click past either end changes nothing
// and runs nothing.
class UpDown : public Control {
  public:
    UpDown(std::string name, std::int32_t min, std::int32_t max, std::int32_t position);
    std::int32_t Min() const { return min_; }
    std::int32_t Max() const { return max_; }
    std::int32_t Position() const { return position_; }
    void SetMax(std::int32_t max) { Update(max_, max); }
    void SetPosition(std::int32_t position) { Update(position_, position); }

    void OnClick(std::function<void(UpDownButton)> handler) { onClick_ = std::move(handler); }
    // Returns whether the position moved (and so whether the handler ran).
    bool Click(UpDownButton button);
    // Moves straight to `position`, kept within min and max, and runs the
    // handler once when the position moved (with the arrow of the direction):
    // the arrow held down to an end, in one step.
    bool JumpTo(std::int32_t position);

  private:
    std::int32_t min_, max_, position_;
    std::function<void(UpDownButton)> onClick_;
};

class MenuItem : public Control {
  public:
    MenuItem(std::string name, std::string caption, bool enabled);
    const std::string& Caption() const { return caption_; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled) { Update(enabled_, enabled); }

    void OnClick(std::function<void()> handler) { onClick_ = std::move(handler); }
    // Runs the handler when the item is enabled.
    void Click();

  private:
    std::string caption_;
    bool enabled_;
    std::function<void()> onClick_;
};

}  // namespace velkor
