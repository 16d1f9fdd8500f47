// SPDX-License-Identifier: GPL-3.0-or-later
// velkor-decoder: the window program. Start-up makes the application object,
// then the main window, the About window and the Help window, in that order,
// and runs the event loop, which shows the main window.

#include <QApplication>
#include <clocale>

#include "aboutwindow.h"
#include "datetime.h"
#include "helpwindow.h"
#include "mainwindow.h"
#include "pictures.h"
#include "platform.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The toolkit takes every locale category from the environment. No number
    // text of the program follows the regional settings, so the C library's
    // number categories go back to C, for any library call that might.
    std::setlocale(LC_NUMERIC, "C");
    std::setlocale(LC_MONETARY, "C");
    application.setWindowIcon(velkor::qt::WindowIcon());
    // Lets Wayland task bars find the desktop entry and its icon.
    application.setDesktopFileName("velkor-decoder");
    const velkor::qt::Platform platform = velkor::qt::DesktopPlatform(argv[0]);

    velkor::qt::MainWindow form1(platform, velkor::RegionalSettingsFromLocale());
    velkor::qt::AboutWindow form2(platform, form1);
    velkor::qt::HelpWindow form3(platform, form1);
    form1.SetCompanions(form3, form2);

    // Showing runs the main window's show event before it appears, then
    // centres it on the screen.
    QMetaObject::invokeMethod(&form1, &QWidget::show, Qt::QueuedConnection);
    return application.exec();
}
