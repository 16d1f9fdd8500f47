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
    void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }

    // One observer a control (the Qt mirror, or a test).
    void Observe(std::function<void()> onChange) { onChange_ = std::move(onChange); }

protected:
    void Changed();

private:
    std::string name_;
    bool visible_;
    std::function<void()> onChange_;
};

// Texts are 8-bit Windows-1252 text.
class Label : public Control {
public:
    Label(std::string name, std::string text);
    const std::string& Text() const { return text_; }
    void SetText(std::string text);

private:
    std::string text_;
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
class Edit : public Control {
public:
    explicit Edit(std::string name);
    const std::string& Text() const { return text_; }
    void SetText(std::string text);

private:
    std::string text_;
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
    void SetMax(std::int32_t max);
    void SetPosition(std::int32_t position);

    void OnClick(std::function<void(UpDownButton)> handler) { onClick_ = std::move(handler); }
    // Returns whether the position moved (and so whether the handler ran).
    bool Click(UpDownButton button);

private:
    std::int32_t min_, max_, position_;
    std::function<void(UpDownButton)> onClick_;
};

class MenuItem : public Control {
public:
    MenuItem(std::string name, std::string caption, bool enabled);
    const std::string& Caption() const { return caption_; }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    void OnClick(std::function<void()> handler) { onClick_ = std::move(handler); }
    // Runs the handler when the item is enabled.
    void Click();

private:
    std::string caption_;
    bool enabled_;
    std::function<void()> onClick_;
};

}  // namespace velkor
