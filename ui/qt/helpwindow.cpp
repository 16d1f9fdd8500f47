// SPDX-License-Identifier: GPL-3.0-or-later
#include "helpwindow.h"

#include <QPlainTextEdit>
#include <QShowEvent>
#include <QStringList>

#include "layout.h"
#include "text.h"

namespace velkor::qt {

// Shows the help form's lines in a text box and refills it at each new showing. The form builds
// the lines in FormShow, and showEvent then copies them to the box; nothing here copies the user's
// edits back to the form.
HelpWindow::HelpWindow(const Platform& platform, QWidget& mainWindow)
    : CompanionWindow(mainWindow, TForm3::kCaption, TForm3::kClientWidth, TForm3::kClientHeight),
      platform_(platform),
      memo_(new QPlainTextEdit(this)) {
    memo_->setObjectName("Memo1");
    memo_->setGeometry(8, 8, 457, 297);
    memo_->setFont(FontFor(FontRole::Window));
    memo_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo_->setPlainText("Memo1");
}

void HelpWindow::showEvent(QShowEvent* event) {
    CompanionWindow::showEvent(event);
    if (event->spontaneous()) {
        return;  // the window system redrawing it is no new showing
    }
    // A failure is reported and the copy below still runs, with whatever lines Memo1 then holds.
    Guarded(platform_, this, [this] { form_.FormShow(); });
    QStringList lines;
    for (const std::string& line : form_.Memo1) {
        lines << WindowText(line);
    }
    // Replaces the whole text, and with it what the user typed since the last showing.
    memo_->setPlainText(lines.join('\n'));
}

}  // namespace velkor::qt
