// SPDX-License-Identifier: GPL-3.0-or-later
#include "mirror.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>

#include "text.h"

namespace velkor::qt {

namespace {

// The update outlives this call and holds references to the control and the widget, so both must
// still exist whenever the control reports a change. The direct call afterwards brings the widget
// in line with the state the control already has.
void Follow(Control& control, const std::function<void()>& update) {
    control.Observe(update);
    update();
}

void ShowText(const Label& label, QLabel& widget) {
    widget.setText(WindowText(label.Text()));
    widget.adjustSize();  // labels size themselves to their text
}

}  // namespace

void Mirror(Control& control, QWidget& widget) {
    Follow(control, [&] { widget.setVisible(control.Visible()); });
}

// The widget's visibility is left untouched, so whoever binds the label this way decides when it
// shows.
void MirrorText(Label& label, QLabel& widget) {
    Follow(label, [&] { ShowText(label, widget); });
}

void Mirror(Label& label, QLabel& widget) {
    Follow(label, [&] {
        ShowText(label, widget);
        widget.setVisible(label.Visible());
    });
}

void Mirror(Edit& edit, QLineEdit& widget) {
    Follow(edit, [&] {
        // QLineEdit puts the cursor at the end on setText, so the reset must come after it.
        widget.setText(WindowText(edit.Text()));
        widget.setCursorPosition(0);  // a long path shows its beginning
        widget.setVisible(edit.Visible());
    });
}

void Mirror(MenuItem& item, QAction& action) {
    Follow(item, [&] {
        action.setText(WindowText(item.Caption()));
        action.setEnabled(item.Enabled());
        action.setVisible(item.Visible());
    });
}

}  // namespace velkor::qt
