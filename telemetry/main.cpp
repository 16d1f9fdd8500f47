// SPDX-License-Identifier: GPL-3.0-or-later
// velkor-telemetry: the telemetry window. Captures given as arguments are
// opened at start, and a velkor-server given with --server is followed.

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

#include "fieldlimits.h"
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
    const QCommandLineOption limits(
        "limits",
        "Judges the values by the limits in FILE, over the built-in ones (default "
        "~/.config/velkor/limits.conf when there is one).",
        "FILE");
    parser.addOption(limits);
    parser.process(application);
    // A bad limits file is said before the window opens: no value is judged
    // by limits other than the user's.
    velkor::LimitsTable judged;
    try {
        judged = velkor::LoadLimits(
            parser.isSet(limits) ? std::optional<std::string>(parser.value(limits).toStdString())
                                 : std::nullopt);
    } catch (const velkor::LimitsError& error) {
        std::fprintf(stderr, "velkor-telemetry: %s\n", error.what());
        return 1;
    }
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
    window.SetLimits(judged);
    window.show();
    window.OpenCaptures(parser.positionalArguments());
    if (serverUrl) window.OpenServer(*serverUrl, true);
    return application.exec();
}
