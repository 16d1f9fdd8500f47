// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the user names captures to open: File > Open (several at once),
// File > Open recent (the last ten read, remembered) and files dropped onto
// the window.

#include <QObject>
#include <QStringList>

class QMenu;
class QWidget;

namespace velkor::telemetry {

class CaptureChoice : public QObject {
    Q_OBJECT

  public:
    // Fills `recentMenu` when it opens, and takes the files dropped onto `window`.
    CaptureChoice(QWidget& window, QMenu& recentMenu);

    // File > Open's dialog.
    void ChooseCaptures();
    // `path` goes first in Open recent.
    static void Remember(const QString& path);

  signals:
    void Chosen(const QStringList& paths);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FillRecentMenu();

    QWidget& window_;
    QMenu& recentMenu_;
};

}  // namespace velkor::telemetry
