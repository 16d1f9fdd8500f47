// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>
#include <exception>
#include <memory>

#include "failure.h"
#include "guard.h"
#include "text.h"

namespace velkor::qt {

namespace {

// The dialog starts with the full name accepted the last time, if any.
std::optional<std::string> ExecOpenDialog(QWidget* parent, const std::string& filter,
                                          QString& lastChosen) {
    QFileDialog dialog(parent);
    ConfigureOpenDialog(dialog, filter);
    if (!lastChosen.isEmpty()) {
        dialog.selectFile(lastChosen);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    lastChosen = dialog.selectedFiles().first();
    return QFile::encodeName(lastChosen).toStdString();
}

}  // namespace

Platform DesktopPlatform(const std::string& executablePath) {
    return Platform{
        .title = QString::fromStdString(ApplicationTitle(executablePath)),
        .openDialog =
            [lastChosen = std::make_shared<QString>()](QWidget* parent, const std::string& filter) {
                return ExecOpenDialog(parent, filter, *lastChosen);
            },
        .showError = ShowErrorBox,
        .openUrl =
            [](const std::string& url) {
                // As the shell does with a bare host name: it is a web address.
                QDesktopServices::openUrl(QUrl::fromUserInput(QString::fromStdString(url)));
            },
    };
}

void Guarded(const Platform& platform, QWidget* parent, const std::function<void()>& handler) {
    if (const std::optional<QString> text = FailureOf(handler)) {
        platform.showError(parent, platform.title, *text);
    }
}

std::optional<QString> FailureOf(const std::function<void()>& handler) {
    std::optional<QString> text;
    const auto report = [&](const std::string& boxText) { text = WindowText(boxText); };
    // A failure is the expected way for a command to stop; anything else is a
    // fault of ours, but it must not unwind through Qt either.
    try {
        RunGuarded(handler, report);
    } catch (const std::exception& fault) {
        report(MessageBoxText(fault.what()));
    }
    return text;
}

void ConfigureOpenDialog(QFileDialog& dialog, const std::string& filter) {
    const auto bar = filter.find('|');
    QString description = QString::fromStdString(filter.substr(0, bar));
    if (!description.contains('(') && bar != std::string::npos) {
        description += " (" + QString::fromStdString(filter.substr(bar + 1)) + ")";
    }
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(description);
    // Capture files come from Windows programs as .kss, .KSS or .Kss alike.
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
}

void ShowErrorBox(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace velkor::qt
