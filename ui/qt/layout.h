#pragma once
// Where the main window's controls stand and which font each one uses.

#include <QFont>
#include <QRect>
#include <string>

class QWidget;

namespace velkor::qt {

enum class FontRole { Window, Label, Hex };

struct Placement {
    QRect rect;  // labels size themselves: only their top-left corner counts
    FontRole font = FontRole::Window;
};

// The designed place of a control of the main window, by its name.
Placement PlacementOf(const std::string& controlName);

QFont FontFor(FontRole role);

// Moves a window so that it stands centred on `area`; a coordinate that would
// be negative becomes 0.
void CentreOn(QWidget& window, const QRect& area);

}  // namespace velkor::qt
