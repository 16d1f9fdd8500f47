// SPDX-License-Identifier: GPL-3.0-or-later
// The telemetry window reading velkor-server, started as a process on a
// loopback port: the stations' frames are the captures velkor-dump would
// merge, beside local captures too; following shows what stations send
// later, and a server that goes away is said so while its frames stay.
// Answers that no velkor-server gives come from a small server of the test.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include "dumpcsv.h"
#include "server_fixture.h"
#include "serverdialog.h"
#include "serverreader.h"
#include "telemetrywindow.h"

namespace velkor::test {

using telemetry::ServerFeed;
using telemetry::TelemetryWindow;

namespace {

constexpr int kWaitMs = 15'000;

QUrl UrlOf(int port) {
    return QUrl(QString("http://127.0.0.1:%1/").arg(port));
}

QByteArray Exported(TelemetryWindow& window, const QTemporaryDir& folder) {
    const QString path = folder.filePath("export.csv");
    if (!window.ExportCsv(path)) return "(not written)";
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

QByteArray ServerCsv(const ServerProcess& server) {
    auto client = server.Client();
    const auto result = client.Get("/api/frames.csv");
    return result && result->status == 200 ? QByteArray::fromStdString(result->body)
                                           : "(no answer)";
}

bool Submit(const ServerProcess& server, const std::string& station, const HeardFrame& heard) {
    auto client = server.Client();
    const auto result = client.Post("/api/telemetry/", SidsForm(station, heard));
    return result && result->status == 201;
}

// Two stations that heard the pass overlapping, as the server's own tests
// have them, each also as its capture.
struct Station {
    std::string callsign;
    std::size_t first, last;   // frames of the pass heard
    std::int64_t clockOffset;  // its clock against the others'
};

// The frames of the pass the station heard, with its clock.
std::vector<HeardFrame> HeardBy(const Station& station) {
    const auto pass = SamplePass();
    std::vector<HeardFrame> heard(pass.begin() + static_cast<std::ptrdiff_t>(station.first),
                                  pass.begin() + static_cast<std::ptrdiff_t>(station.last));
    for (HeardFrame& frame : heard) frame.timeMs += station.clockOffset;
    return heard;
}

// Records the station's capture into `folder`; returns its path.
QString Record(const Station& station, const QTemporaryDir& folder) {
    const QString path = folder.filePath(QString::fromStdString(station.callsign) + ".kss");
    RecordCapture(path.toStdString(), HeardBy(station));
    return path;
}

// Submits the stations' frames and records their captures; returns the
// captures' paths (none when a submission failed).
QStringList Share(const ServerProcess& server, const std::vector<Station>& stations,
                  const QTemporaryDir& folder) {
    QStringList captures;
    for (const Station& station : stations) {
        for (const HeardFrame& frame : HeardBy(station)) {
            if (!Submit(server, station.callsign, frame)) return {};
        }
        captures.append(Record(station, folder));
    }
    return captures;
}

std::vector<Station> TwoStations() {
    return {{"DL9X", 0, 24, 0}, {"OK1A", 12, SamplePass().size(), 1700}};
}

}  // namespace

class ServerTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() {
        telemetry::UseUtc();
        QStandardPaths::setTestModeEnabled(true);
    }

    // The server's frames are its stations' captures, merged as velkor-dump
    // merges them: the window's table is the server's own, and with a local
    // capture beside them, velkor-dump's of all three.
    void TheStationsAreCapturesBesideTheLocalOnes() {
        const QTemporaryDir folder;
        ServerProcess server(folder.filePath("frames.db").toStdString());
        QVERIFY2(server.Port() > 0, server.Process().Err().c_str());
        const QStringList stations = Share(server, TwoStations(), folder);
        QCOMPARE(stations.size(), 2);

        TelemetryWindow window;
        QSignalSpy shown(&window, &TelemetryWindow::ServerRowsShown);
        window.OpenServer(UrlOf(server.Port()), false);
        QVERIFY(shown.wait(kWaitMs));
        QVERIFY(window.Table()->RowCount() > 30);
        QCOMPARE(Exported(window, folder), ServerCsv(server));
        QVERIFY2(window.ServerText().contains("2 stations"), qPrintable(window.ServerText()));
        QVERIFY(window.windowTitle().contains("server http://127.0.0.1:"));
        QVERIFY(!window.Server().IsFollowing());

        // A station on this computer, not sharing, heard part of the pass too.
        const QString local = Record({"G4XYZ", 18, 30, -800}, folder);
        QSignalSpy loaded(&window, &TelemetryWindow::LoadsFinished);
        window.OpenCaptures({local});
        QVERIFY(loaded.wait(kWaitMs));
        QCOMPARE(Exported(window, folder), DumpCsv(QStringList{local} + stations));
        QVERIFY2(window.SummaryText().contains("heard by several captures <b>18</b>"),
                 qPrintable(window.SummaryText()));

        // Close all lets the server go with the captures.
        window.CloseAll();
        QVERIFY(!window.Table());
        QVERIFY(window.ServerText().isEmpty());
        server.Process().Signal(SIGTERM);
        QCOMPARE(server.Process().Wait(), std::optional(0));
    }

    // A frame several stations heard is one frame and several receptions;
    // one of anything is said in the singular.
    void FramesAndReceptionsAreCountedAsTheyAre_data() {
        QTest::addColumn<bool>("two");  // TwoStations(), else one station's one frame
        QTest::addColumn<int>("frames");
        QTest::addColumn<QString>("counts");  // of the status bar
        QTest::addColumn<QString>("server");  // of the summary
        const auto all = static_cast<int>(SamplePass().size());
        const int both = 24 + (all - 12);
        QTest::newRow("one frame of one station")
            << false << 1 << "1 reception of 1 station"
            << "server: <b>1</b> reception from <b>1</b> station";
        QTest::newRow("two stations overlapping")
            << true << all << QString("%1 receptions of 2 stations").arg(both)
            << QString("server: <b>%1</b> receptions from <b>2</b> stations").arg(both);
    }

    void FramesAndReceptionsAreCountedAsTheyAre() {
        QFETCH(bool, two);
        QFETCH(int, frames);
        QFETCH(QString, counts);
        QFETCH(QString, server);
        const QTemporaryDir folder;
        ServerProcess process(folder.filePath("frames.db").toStdString());
        QVERIFY2(process.Port() > 0, process.Process().Err().c_str());
        const std::vector<Station> stations =
            two ? TwoStations() : std::vector<Station>{{"DL9X", 0, 1, 0}};
        QVERIFY(!Share(process, stations, folder).isEmpty());

        TelemetryWindow window;
        QSignalSpy shown(&window, &TelemetryWindow::ServerRowsShown);
        window.OpenServer(UrlOf(process.Port()), false);
        QVERIFY(shown.wait(kWaitMs));
        QVERIFY2(window.ServerText().endsWith(": " + counts), qPrintable(window.ServerText()));
        const QString summary = window.SummaryText();
        QVERIFY2(summary.contains(QString("Frames <b>%1</b>").arg(frames)), qPrintable(summary));
        QVERIFY2(summary.contains(QString("satellite frames <b>%1</b>").arg(frames)),
                 qPrintable(summary));
        QVERIFY2(summary.contains(server), qPrintable(summary));
        process.Process().Signal(SIGTERM);
        QCOMPARE(process.Process().Wait(), std::optional(0));
    }

    // Following: frames stored later join the table as they would if read
    // at once (also another station's reception of a frame shown, sent at
    // once or long after, which is counted, not shown twice, and a station
    // not heard before); a server that goes away is said so in red, its
    // frames stay, and following goes on when it is back.
    void FollowingShowsWhatStationsSendLater() {
        const QTemporaryDir folder;
        const std::string database = folder.filePath("frames.db").toStdString();
        auto server = std::make_unique<ServerProcess>(database);
        QVERIFY(!Share(*server, TwoStations(), folder).isEmpty());
        const int port = server->Port();

        TelemetryWindow window;
        window.Server().SetPollInterval(100);
        QSignalSpy shown(&window, &TelemetryWindow::ServerRowsShown);
        window.OpenServer(UrlOf(port), true);
        QVERIFY(shown.wait(kWaitMs));
        QVERIFY(window.Server().IsFollowing());
        const std::size_t rows = window.Table()->RowCount();

        const auto pass = SamplePass();
        const HeardFrame later = Numbered(pass.back(), 4000, pass.back().timeMs + 20'000);
        HeardFrame heardAgain = later;
        heardAgain.timeMs += 300;
        const HeardFrame newStation = Numbered(pass.back(), 4001, later.timeMs + 120'000);
        const HeardFrame lateInPass = pass[30];  // OK1A's heard it 1.7 s later
        HeardFrame longBefore = pass[0];  // DL9X's heard it, over ten minutes before the newest
        longBefore.timeMs += 1700;
        struct Step {
            const char* name;
            std::string station;
            HeardFrame heard;
            std::size_t rows;
            int captures;  // of the frame's row
            // The table as if read at once. A reception earlier than the one
            // its row shows leaves the row's time as it was.
            bool asReadAtOnce;
        };
        const Step steps[] = {
            {"a new frame", "OK1A", later, rows + 1, 1, true},
            {"heard by another station", "DL9X", heardAgain, rows + 1, 2, true},
            {"a station not heard before", "SP5Q", newStation, rows + 2, 1, true},
            {"heard minutes before the newest, sent now", "DL9X", lateInPass, rows + 2, 2, false},
            {"heard long before the newest, sent now", "OK1A", longBefore, rows + 2, 2, true},
        };
        for (const Step& step : steps) {
            QVERIFY2(Submit(*server, step.station, step.heard), step.name);
            const auto shownAll = [&] { return window.Table()->RowCount() == step.rows; };
            QVERIFY2(QTest::qWaitFor(shownAll, kWaitMs), step.name);
            const QByteArray row = "," + QByteArray::number(step.captures) + "," +
                                   QByteArray::fromStdString(UpperHex(step.heard.frame)) + "\n";
            const auto counted = [&] { return Exported(window, folder).contains(row); };
            QVERIFY2(QTest::qWaitFor(counted, kWaitMs), step.name);
            if (!step.asReadAtOnce) continue;
            const auto theServers = [&] { return Exported(window, folder) == ServerCsv(*server); };
            QVERIFY2(QTest::qWaitFor(theServers, kWaitMs), step.name);
        }

        // The server goes away: said in red, the frames stay.
        server->Process().Signal(SIGTERM);
        QCOMPARE(server->Process().Wait(), std::optional(0));
        QTRY_VERIFY_WITH_TIMEOUT(window.Server().Troubled(), kWaitMs);
        QVERIFY2(window.ServerText().contains("does not answer"), qPrintable(window.ServerText()));
        QCOMPARE(window.Table()->RowCount(), rows + 2);

        // Back on the same port and database: following goes on.
        server = std::make_unique<ServerProcess>(
            database, std::vector<std::string>{"--listen", "127.0.0.1:" + std::to_string(port)});
        QCOMPARE(server->Port(), port);
        QTRY_VERIFY_WITH_TIMEOUT(!window.Server().Troubled(), kWaitMs);
        QVERIFY(Submit(*server, "SP5Q", Numbered(pass.back(), 4002, newStation.timeMs + 10'000)));
        QTRY_COMPARE_WITH_TIMEOUT(window.Table()->RowCount(), rows + 3, kWaitMs);

        window.StopServer();
        QVERIFY(!window.Server().IsFollowing());
        QVERIFY2(window.ServerText().endsWith("3 stations"), qPrintable(window.ServerText()));
        server->Process().Signal(SIGTERM);
        QCOMPARE(server->Process().Wait(), std::optional(0));
    }

    void TheAddressIsCheckedBeforeAnythingIsAsked_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("url");  // empty: refused
        QTest::addColumn<QString>("problem");
        QTest::newRow("host and port") << "127.0.0.1:8073"
                                       << "http://127.0.0.1:8073/"
                                       << "";
        QTest::newRow("behind a proxy's path") << " https://localhost/velkor "
                                               << "https://localhost/velkor/"
                                               << "";
        QTest::newRow("empty") << "  "
                               << ""
                               << "no address given";
        QTest::newRow("another protocol") << "ftp://127.0.0.1/"
                                          << ""
                                          << "only http and https";
        QTest::newRow("no host") << "http://"
                                 << ""
                                 << "names no host";
        QTest::newRow("port out of range") << "127.0.0.1:99999"
                                           << ""
                                           << "not an address";
        QTest::newRow("a query") << "http://127.0.0.1:8073/api/receptions?after=5"
                                 << ""
                                 << "without a query";
    }
    void TheAddressIsCheckedBeforeAnythingIsAsked() {
        QFETCH(QString, text);
        QFETCH(QString, url);
        QFETCH(QString, problem);
        QString why;
        const auto checked = telemetry::ServerUrl(text, &why);
        QCOMPARE(checked ? checked->toString() : QString(), url);
        QVERIFY2(why.contains(problem), qPrintable(why));
    }

    // The dialog takes only an address a server can have, says why it
    // refuses one, and remembers the address and the choice to follow.
    void TheDialogRefusesAnAddressThatIsNoServer() {
        QSettings().remove("server");
        telemetry::ServerDialog dialog;
        auto* address = dialog.findChild<QLineEdit*>();
        auto* follow = dialog.findChild<QCheckBox*>();
        QVERIFY(address && follow);
        address->setText("ftp://127.0.0.1/");
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        const auto labels = dialog.findChildren<QLabel*>();
        QVERIFY(std::ranges::any_of(labels, [](const QLabel* label) {
            return !label->isHidden() && label->text().contains("only http and https");
        }));

        address->setText("127.0.0.1:8073/velkor");
        follow->setChecked(false);
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Url(), QUrl("http://127.0.0.1:8073/velkor/"));
        QVERIFY(!dialog.Follow());
        const telemetry::ServerDialog again;
        QCOMPARE(again.findChild<QLineEdit*>()->text(), QString("127.0.0.1:8073/velkor"));
        QVERIFY(!again.findChild<QCheckBox*>()->isChecked());
    }

    // Answers no velkor-server gives, from a small server of the test, and no
    // server at all: the window says why and shows nothing of it.
    void AnAnswerThatIsNoListOfReceptionsShowsNothing_data() {
        QTest::addColumn<int>("status");  // 0: nothing listens
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("problem");
        const QString notReceptions = "not a velkor-server's list of receptions";
        const QByteArray good =
            R"({"number":1,"station":"OK1A","time":1725408022250,"frame":"86A2"})";
        QTest::newRow("a good one") << 200 << good + "\n"
                                    << "";
        QTest::newRow("a web page")
            << 200 << QByteArray("<html><body>hello</body></html>\n") << notReceptions;
        QTest::newRow("numbers that do not rise") << 200 << good + "\n" + good + "\n"
                                                  << notReceptions;
        QTest::newRow("odd hex") << 200 << QByteArray(good).replace("86A2", "86A") << notReceptions;
        QTest::newRow("not hex") << 200 << QByteArray(good).replace("86A2", "86G2")
                                 << notReceptions;
        QTest::newRow("no station") << 200 << QByteArray(good).replace("OK1A", "") << notReceptions;
        QTest::newRow("a time with a fraction")
            << 200 << QByteArray(good).replace("22250", "22250.5") << notReceptions;
        QByteArray crowd;  // a station more than the window merges, a reception each
        for (std::size_t i = 1; i <= telemetry::ServerReader::kMostStations + 1; ++i) {
            crowd += QByteArray(good)
                         .replace("\"number\":1", "\"number\":" + QByteArray::number(i))
                         .replace("OK1A", "ST" + QByteArray::number(i)) +
                     "\n";
        }
        QTest::newRow("too many stations") << 200 << crowd << "more than 4096 stations";
        QTest::newRow("not found") << 404 << QByteArray("not found\n") << "answered 404 Not Found";
        QTest::newRow("cannot read its store")
            << 503 << QByteArray("the frames cannot be read now\n")
            << "answered 503 Service Unavailable";
        QTest::newRow("nothing listens") << 0 << QByteArray() << "refused";
    }
    void AnAnswerThatIsNoListOfReceptionsShowsNothing() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, problem);
        httplib::Server fake;
        fake.set_keep_alive_max_count(1);  // stops at once, not after a connection's keep-alive
        fake.Get("/api/receptions", [&](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            response.set_content(body.toStdString(), "application/x-ndjson");
        });
        int port = 0;
        std::thread serving;
        if (status != 0) {
            port = fake.bind_to_any_port(kLoopback);
            serving = std::thread([&fake] { fake.listen_after_bind(); });
        } else {
            // Nothing listens on a port listened on and let go.
            QTcpServer gone;
            QVERIFY(gone.listen(QHostAddress::LocalHost));
            port = gone.serverPort();
        }
        QVERIFY(port > 0);

        TelemetryWindow window;
        QSignalSpy failed(&window.Server(), &ServerFeed::Failed);
        QSignalSpy shown(&window, &TelemetryWindow::ServerRowsShown);
        window.OpenServer(UrlOf(port), true);
        if (problem.isEmpty()) {
            QVERIFY(shown.wait(kWaitMs));
            QCOMPARE(window.Table()->RowCount(), std::size_t{1});
        } else {
            QVERIFY(failed.wait(kWaitMs));
            QVERIFY2(failed.at(0).at(0).toString().contains(problem),
                     qPrintable(failed.at(0).at(0).toString()));
            QVERIFY(window.StatusText().contains(problem));
            QVERIFY(!window.Table());
            QVERIFY(!window.Server().IsFollowing());
            QVERIFY(window.ServerText().isEmpty());
        }
        fake.stop();
        if (serving.joinable()) serving.join();
    }
};

}  // namespace velkor::test

QTEST_MAIN(velkor::test::ServerTest)
#include "server_test.moc"
