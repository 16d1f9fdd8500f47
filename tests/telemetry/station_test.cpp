// SPDX-License-Identifier: GPL-3.0-or-later
// The station settings and the sharing of frames in the telemetry window:
// station.conf as the dialog edits it, and a recording submitted to a SiDS
// server on a loopback port while listening, with its counts in the status bar.

#include "station.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "fakekiss.h"
#include "passcapture.h"
#include "sidsserver.h"
#include "stationdialog.h"
#include "telemetrywindow.h"

namespace velkor::test {

using telemetry::StationDialog;
using telemetry::TelemetryWindow;

namespace {

// Binary mode writes the bytes as given, with no translation of line ends. The file is closed when
// `file` leaves scope, so a reader called next finds the whole text on disk.
void WriteText(const QString& path, const std::string& text) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.data(), static_cast<qint64>(text.size()));
}

// Finds a descendant that matches both the object name and the widget type. A miss ends the whole
// run through qFatal, so callers may dereference the result unchecked; renaming a widget in the
// dialog stops the tests here.
template <typename Widget>
Widget* Child(QWidget& parent, const char* name) {
    auto* widget = parent.findChild<Widget*>(name);
    if (widget == nullptr) qFatal("no %s", name);
    return widget;
}

}  // namespace

// The first test takes one dialog through two refusals and a success. The second drives the chain
// from the settings file through listening to the server, with the server away and then back.
class StationTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        telemetry::UseUtc();
        // Makes QStandardPaths answer with its test locations in place of the user's own folders.
        QStandardPaths::setTestModeEnabled(true);
        QSettings().clear();
    }

    void TheDialogShowsTheStationAndSavesOnlyGoodValues() {
        QTemporaryDir folder;
        const QString path = folder.filePath("station.conf");
        WriteText(path,
                  "callsign = PA3XYZ\nlatitude = 52.1\nlongitude = -4.3\nnorad = 99999\n"
                  "server = http://127.0.0.1:1/a\n");
        StationDialog dialog(path.toStdString());
        QCOMPARE(Child<QLineEdit>(dialog, "callsign")->text(), "PA3XYZ");
        QCOMPARE(Child<QLineEdit>(dialog, "latitude")->text(), "52.1");
        QCOMPARE(Child<QLineEdit>(dialog, "longitude")->text(), "-4.3");
        QCOMPARE(Child<QLineEdit>(dialog, "norad")->text(), "99999");
        QCOMPARE(Child<QPlainTextEdit>(dialog, "servers")->toPlainText(), "http://127.0.0.1:1/a");
        // The file above has no line about submitting, so the unchecked box comes from the
        // default.
        QVERIFY(!Child<QCheckBox>(dialog, "submitWhileListening")->isChecked());

        // A latitude out of range and a server that is no URL: nothing saved, the reason shown.
        dialog.show();
        // 95 lies outside -90 to 90, and the second server line is plain words. Both faults go in
        // together, because one message has to name both.
        Child<QLineEdit>(dialog, "latitude")->setText("95");
        Child<QPlainTextEdit>(dialog, "servers")->setPlainText("http://127.0.0.1:1/a\nnot a url");
        // A refused accept() leaves the dialog open, which isVisible() can tell from a closed one
        // only because the dialog was shown first.
        dialog.accept();
        QVERIFY(dialog.isVisible());
        const QString problem = Child<QLabel>(dialog, "problem")->text();
        QVERIFY2(problem.contains("latitude (-90 to 90)") && problem.contains("server not a url"),
                 qPrintable(problem));
        // Reads the file again: still 52.1, so the refused 95 never reached it.
        QCOMPARE(ReadStation(path.toStdString()).latitude, 52.1);

        // Submitting asks for a complete station.
        Child<QLineEdit>(dialog, "latitude")->setText("-33.5");
        // The blank line and the trailing line end must not become servers; the saved list below
        // has exactly two entries.
        Child<QPlainTextEdit>(dialog, "servers")
            ->setPlainText("http://127.0.0.1:1/a\n\nhttps://team.example/sids\n");
        // With the other fields filled, the empty number is the one thing that submitting lacks.
        Child<QLineEdit>(dialog, "norad")->clear();
        Child<QCheckBox>(dialog, "submitWhileListening")->setChecked(true);
        dialog.accept();
        QVERIFY(dialog.isVisible());
        QVERIFY2(
            Child<QLabel>(dialog, "problem")->text().contains("submitting needs the NORAD number"),
            qPrintable(Child<QLabel>(dialog, "problem")->text()));

        // The dialog has kept the edits of the refused attempt, so this one field is enough for
        // the third accept() to succeed.
        Child<QLineEdit>(dialog, "norad")->setText("12345");
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        const Station saved = ReadStation(path.toStdString());
        QCOMPARE(saved.callsign, std::string("PA3XYZ"));
        QCOMPARE(saved.latitude, -33.5);
        // Never edited here, so this value has made the round trip from the file through the field
        // and back.
        QCOMPARE(saved.longitude, -4.3);
        QCOMPARE(saved.norad, 12345u);
        QCOMPARE(saved.servers,
                 (std::vector<std::string>{"http://127.0.0.1:1/a", "https://team.example/sids"}));
        QVERIFY(saved.submitWhileListening);
    }

    // The server is away when listening starts: the status bar says so, and
    // once it is back every frame recorded is accepted, in order, once.
    void ARecordingIsSubmittedWhileListening() {
        QTemporaryDir config;
        // Set before DefaultStationPath() is called and before the window exists, so that a lookup
        // through this variable lands in the temporary folder.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        SidsTestServer server;
        server.GoAway();
        Station station;
        station.callsign = "PA3XYZ";
        station.latitude = 52.1;
        station.longitude = 4.3;
        station.norad = 99999;
        station.servers = {server.Url()};
        station.submitWhileListening = true;
        // No call below hands the station to the window. The settings reach it through the file at
        // the default path, which must be written before listening starts.
        WriteStation(DefaultStationPath(), station);

        FakeKissServer modem(
            {{{DataFrame(PassBeacon(1)), DataFrame(PassBeacon(2)), DataFrame(PassBeacon(3))},
              false}});
        QTemporaryDir folder;
        TelemetryWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.Listen(QString::fromStdString(modem.Address()), folder.filePath("live.kss"));
        // The limit is an upper bound: the check is repeated while events are processed and ends
        // as soon as it holds.
        QTRY_COMPARE_WITH_TIMEOUT(window.Model().rowCount(), 3, 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(window.SubmissionText().contains("last error:"),
                                  qPrintable(window.SubmissionText()), 10000);
        // The first attempt may have been made before the last frame was
        // recorded; the count catches up within a second.
        QTRY_VERIFY2_WITH_TIMEOUT(window.SubmissionText().contains(": 0 accepted, 3 waiting"),
                                  qPrintable(window.SubmissionText()), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT(window.StatusText().contains("the frames wait"),
                                  qPrintable(window.StatusText()), 5000);

        // Called after the status bar has shown three frames waiting, so all three are delivered
        // from the queue and their order can be checked.
        server.ComeBack();
        QVERIFY(server.WaitForAccepted(3, std::chrono::seconds(15)));
        // The server counts a frame before the window has to know of the answer, hence a second
        // wait, on the window's own text.
        QTRY_VERIFY2_WITH_TIMEOUT(window.SubmissionText().contains(": 3 accepted, 0 waiting"),
                                  qPrintable(window.SubmissionText()), 5000);
        QVERIFY(!window.SubmissionText().contains("last error"));
        window.StopListening();
        const auto accepted = server.Accepted();
        // An exact count: a frame accepted twice would make it four.
        QCOMPARE(accepted.size(), std::size_t{3});
        for (int number = 1; number <= 3; ++number) {
            QCOMPARE(accepted[static_cast<std::size_t>(number - 1)].at("frame"),
                     PassBeaconHex(number));
        }
        QCOMPARE(server.Malformed(), std::vector<std::string>{});
        qunsetenv("XDG_CONFIG_HOME");
    }
};

}  // namespace velkor::test

// Supplies main() with an application object, which widgets need. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(velkor::test::StationTest)
#include "station_test.moc"
