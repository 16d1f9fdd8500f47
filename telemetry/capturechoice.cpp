// SPDX-License-Identifier: GPL-3.0-or-later
#include "capturechoice.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>

#include "settings.h"

namespace velkor::telemetry {

namespace {

constexpr int kRecentCount = 10;

// URLs that name no local file are skipped, so a drop of web links alone gives an empty list and
// eventFilter emits nothing for it.
QStringList LocalFiles(const QMimeData& data) {
    QStringList paths;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile()) paths.append(url.toLocalFile());
    }
    return paths;
}

}  // namespace

CaptureChoice::CaptureChoice(QWidget& window, QMenu& recentMenu)
    : QObject(&window), window_(window), recentMenu_(recentMenu) {
    window.setAcceptDrops(true);
    // Drag events go to the window, not to this object, so it sees them by filtering the window's
    // events ahead of the window's own handlers.
    window.installEventFilter(this);
    connect(&recentMenu, &QMenu::aboutToShow, this, &CaptureChoice::FillRecentMenu);
}

void CaptureChoice::ChooseCaptures() {
    const QString filter = tr("KISS captures (*.kss *.KSS *.Kss);;All files (*)");
    const QStringList paths =
        QFileDialog::getOpenFileNames(&window_, tr("Open captures"), {}, filter);
    // A cancelled dialog returns an empty list, which is not passed on.
    if (!paths.isEmpty()) emit Chosen(paths);
}

void CaptureChoice::Remember(const QString& path) {
    Settings settings;
    QStringList recent = settings.RecentCaptures();
    // Entries are compared as text, so a relative path is made absolute first to match the entry
    // of an earlier opening.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Removing before prepending moves a known path to the front instead of listing it twice.
    recent.removeAll(absolute);
    recent.prepend(absolute);
    while (recent.size() > kRecentCount) recent.removeLast();
    settings.SetRecentCaptures(recent);
}

void CaptureChoice::FillRecentMenu() {
    // Built anew at each opening, because Remember changes only the settings and never this menu.
    recentMenu_.clear();
    const QStringList recent = Settings().RecentCaptures();
    for (const QString& path : recent) {
        recentMenu_.addAction(path, this, [this, path] { emit Chosen({path}); });
    }
    if (recent.isEmpty()) recentMenu_.addAction(tr("(none)"))->setEnabled(false);
}

bool CaptureChoice::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::DragEnter) {
        auto* enter = static_cast<QDragEnterEvent*>(event);
        if (enter->mimeData()->hasUrls()) enter->acceptProposedAction();
        return true;
    }
    if (event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList paths = LocalFiles(*drop->mimeData());
        if (!paths.isEmpty()) emit Chosen(paths);
        drop->acceptProposedAction();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace velkor::telemetry
