// SPDX-License-Identifier: GPL-3.0-or-later
// The live session's Stop against a modem that keeps sending: a Stop given at
// once after Listen, before the worker has begun, must still end the run.

#include "livesession.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>

#include "fakekiss.h"
#include "satframes.h"

namespace velkor::test {

using telemetry::LiveSession;

namespace {

std::uintmax_t SizeOf(const QString& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path.toStdString(), error);
    return error ? 0 : size;
}

}  // namespace

class LiveSessionTest : public QObject {
    Q_OBJECT

  private slots:
    void AStopAtOnceAfterListenEndsTheRunEveryTime() {
        constexpr int kTries = 20;
        // Every connection gets a stream of beacons and is kept open.
        std::vector<KissSession> sessions;
        for (int i = 0; i < kTries; ++i) {
            KissSession session{.pieces = {}, .hangUp = false};
            for (int n = 0; n < 200; ++n) session.pieces.push_back(BeaconFrame(Beacon{}));
            sessions.push_back(std::move(session));
        }
        FakeKissServer server(std::move(sessions));
        QTemporaryDir folder;
        LiveSession live;
        QSignalSpy idle(&live, &LiveSession::WorkerIdle);
        for (int i = 0; i < kTries; ++i) {
            const QString record = folder.filePath(QString("try-%1.kss").arg(i));
            idle.clear();
            live.Listen(QString::fromStdString(server.Address()), record);
            live.Stop();
            QVERIFY(!live.IsListening());
            // A worker that missed the Stop would run on and never be idle.
            QVERIFY2(idle.wait(5000), qPrintable(QString("try %1").arg(i)));
            // Nothing is recorded or shown after the worker is done, while
            // the modem goes on sending.
            const auto recorded = SizeOf(record);
            const auto rows = live.Source()->FrameCount();
            QTest::qWait(100);
            QCOMPARE(SizeOf(record), recorded);
            QCOMPARE(live.Source()->FrameCount(), rows);
        }
        server.Stop();
    }
};

}  // namespace velkor::test

QTEST_MAIN(velkor::test::LiveSessionTest)
#include "livesession_test.moc"
