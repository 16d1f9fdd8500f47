// SPDX-License-Identifier: GPL-3.0-or-later
// velkor-telemetry: the telemetry window. Captures given as arguments are
// opened at start.

#include <QApplication>
#include <QCommandLineParser>

#include "pictures.h"
#include "stdstreams.h"
#include "telemetrywindow.h"

int main(int argc, char** argv) {
    // A recording must never be opened as standard output or error.
    if (!velkor::OpenClosedStandardStreams()) return 1;
    velkor::telemetry::UseUtc();
    QApplication application(argc, argv);
    QApplication::setOrganizationName("velkor");
    QApplication::setApplicationName("velkor-telemetry");
    application.setDesktopFileName("velkor-telemetry");
    application.setWindowIcon(velkor::qt::WindowIcon());

    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Every satellite frame of VELKOR KISS captures in a table, and plots of their values.");
    parser.addHelpOption();
    parser.addPositionalArgument("captures", "KISS captures (.kss) to open", "[CAPTURE...]");
    parser.process(application);

    velkor::telemetry::TelemetryWindow window;
    window.show();
    window.OpenCaptures(parser.positionalArguments());
    return application.exec();
}
