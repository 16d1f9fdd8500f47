// SPDX-License-Identifier: GPL-3.0-or-later
// velkor-telemetry: the telemetry window. Captures given as arguments are
// opened at start, and a velkor-server given with --server is followed.

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

#include "pictures.h"
#include "serverreader.h"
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
    const QCommandLineOption server(
        "server", "Shows the frames of the velkor-server at URL too, and follows it.", "URL");
    parser.addOption(server);
    parser.process(application);
    std::optional<QUrl> serverUrl;
    if (parser.isSet(server)) {
        QString problem;
        serverUrl = velkor::telemetry::ServerUrl(parser.value(server), &problem);
        if (!serverUrl) {
            std::fprintf(stderr, "velkor-telemetry: --server: %s\n", qPrintable(problem));
            return 2;
        }
    }

    velkor::telemetry::TelemetryWindow window;
    window.show();
    window.OpenCaptures(parser.positionalArguments());
    if (serverUrl) window.OpenServer(*serverUrl, true);
    return application.exec();
}
