// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's controls as designed: where each stands, its size and the
// font it uses. The window layer places its widgets by it; velkor-dump reads
// the labels in the order they stand in.

#include <span>
#include <string_view>

namespace velkor {

// The form's font, the bold font of the value labels, the console font of the
// hex lines.
enum class FontRole { Window, Label, Hex };

struct ControlPlace {
    std::string_view name;
    int left = 0, top = 0;
    int width = 0, height = 0;  // labels size themselves to their text
    FontRole font = FontRole::Window;
};

// Every control of the main window's client area, in the designed stacking
// order.
std::span<const ControlPlace> Unit1Layout();

// The designed place of a control by its name; an empty place for any other
// name.
ControlPlace PlaceOf(std::string_view controlName);

}  // namespace velkor
