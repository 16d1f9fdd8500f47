// SPDX-License-Identifier: GPL-3.0-or-later
#include "aboutwindow.h"

#include <QFrame>
#include <QLabel>
#include <QMouseEvent>

#include "layout.h"
#include "mirror.h"

namespace velkor::qt {

namespace {

// A static text that runs a handler when clicked.
class LinkLabel : public QLabel {
  public:
    LinkLabel(QWidget* parent, std::function<void()> click)
        : QLabel(parent), click_(std::move(click)) {}

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A release outside the label does nothing, so a press can still be called off by dragging
        // away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            click_();
        }
    }

  private:
    std::function<void()> click_;
};

// The white panel with a double bevel: lowered outside, raised inside.
QFrame* MakePanel(QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setGeometry(16, 16, 321, 113);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Qt::white);
    panel->setPalette(palette);
    // A child widget does not paint its own background by default; without this the white palette
    // would not show.
    panel->setAutoFillBackground(true);
    auto* inner = new QFrame(panel);
    // One pixel in on each side of the 321 by 113 panel, 319 by 111, so the raised line lies just
    // within the sunken one.
    inner->setGeometry(1, 1, 319, 111);
    inner->setFrameStyle(QFrame::Panel | QFrame::Raised);
    inner->setLineWidth(1);
    return panel;
}

}  // namespace

// The form is built first, with its texts already set and shown, and the widgets then mirror it.
// The platform is kept by reference and must outlive the window.
AboutWindow::AboutWindow(const Platform& platform, QWidget& mainWindow)
    : CompanionWindow(mainWindow, TForm2::kCaption, TForm2::kClientWidth, TForm2::kClientHeight),
      platform_(platform),
      form_(platform.openUrl) {
    setFont(FontFor(FontRole::Window));
    QFrame* panel = MakePanel(this);
    texts_[0] = new QLabel(panel);
    // The click runs under the guard, so a failure in link() is reported with this window as
    // parent.
    texts_[1] =
        new LinkLabel(panel, [this] { Guarded(platform_, this, [this] { form_.link(); }); });
    texts_[2] = new QLabel(panel);
    // The three arrays share one index: StaticText1 is at 0, and the link, StaticText2, at 1.
    Label* controls[3] = {&form_.StaticText1, &form_.StaticText2, &form_.StaticText3};
    const QPoint places[3] = {{88, 48}, {96, 72}, {112, 24}};
    for (int i = 0; i < 3; ++i) {
        texts_[i]->setTextFormat(Qt::PlainText);
        // Places count from the panel, itself at 16, 16: StaticText3 at 112, 24 stands at 128, 40
        // in the window.
        texts_[i]->move(places[i]);
        MirrorText(*controls[i], *texts_[i]);  // always shown
    }
    QFont linkFont = font();
    linkFont.setUnderline(true);
    texts_[1]->setFont(linkFont);
    QPalette blue = texts_[1]->palette();
    blue.setColor(QPalette::WindowText, Qt::blue);
    texts_[1]->setPalette(blue);
    texts_[1]->setCursor(Qt::PointingHandCursor);
    // The font changed after the text was set, so the label is measured again.
    texts_[1]->adjustSize();
}

QLabel& AboutWindow::StaticText(int n) {
    // n must be 1 to 3; it is not checked.
    return *texts_[n - 1];
}

}  // namespace velkor::qt
