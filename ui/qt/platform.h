// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the windows need from the desktop: the message box that reports a
// failure, the Open dialog and the browser. Each is a replaceable function so
// the window tests can answer for the user.

#include <QString>
#include <functional>
#include <optional>
#include <string>

class QFileDialog;
class QWidget;

namespace velkor::qt {

struct Platform {
    // Captions the message boxes: the application title.
    QString title;
    // The modal Open dialog: the chosen file's full path (file-system bytes), or nothing.
    std::function<std::optional<std::string>(QWidget* parent, const std::string& filter)>
        openDialog;
    // The modal error box (error icon, one OK button).
    std::function<void(QWidget* parent, const QString& title, const QString& text)> showError;
    // Hands an address to the system's browser; the result is not examined.
    std::function<void(const std::string& url)> openUrl;
};

// The real desktop, for the program started as `executablePath`.
Platform DesktopPlatform(const std::string& executablePath);

// Runs a handler of a form; a failure it raises is reported in the error box
// and the program goes on. Nothing escapes into Qt's event loop.
void Guarded(const Platform& platform, QWidget* parent, const std::function<void()>& handler);

// Runs a handler of a form as Guarded does, but leaves the box to the caller:
// the text it must show when the handler failed.
std::optional<QString> FailureOf(const std::function<void()>& handler);

// Sets up `dialog` for a filter written "description|pattern": it shows the
// description and lists matching files whatever the letter case of their names.
void ConfigureOpenDialog(QFileDialog& dialog, const std::string& filter);

void ShowErrorBox(QWidget* parent, const QString& title, const QString& text);

}  // namespace velkor::qt
