// SPDX-License-Identifier: GPL-3.0-or-later
// The numbering of a worker's jobs: a Stop reaches every job asked for before
// it, begun or not, and none asked for after; only the latest job, not
// stopped, is taken from.

#include "workertickets.h"

#include <QTest>

namespace velkor::test {

using telemetry::WorkerTickets;

class WorkerTicketsTest : public QObject {
    Q_OBJECT

  private slots:
    void StopsReachTheJobsAskedForBefore_data() {
        // "n": a job asked for (its ticket the next number), "s": StopAll.
        // Then, for tickets 1, 2, ...: stopped and current as letters
        // ("s" stopped, "c" current, "-" neither).
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("states");
        QTest::newRow("one job, running") << "n"
                                          << "c";
        QTest::newRow("one job, stopped") << "ns"
                                          << "s";
        QTest::newRow("a job replaces another") << "nn"
                                                << "-c";
        QTest::newRow("a stop reaches both, begun or not") << "nns"
                                                           << "ss";
        QTest::newRow("a job after a stop runs") << "nsn"
                                                 << "sc";
        QTest::newRow("stopped twice") << "nsns"
                                       << "ss";
        QTest::newRow("a stop before any job stops none later") << "snn"
                                                                << "-c";
    }

    void StopsReachTheJobsAskedForBefore() {
        QFETCH(QString, steps);
        QFETCH(QString, states);
        WorkerTickets tickets;
        int last = 0;
        for (const QChar step : steps) {
            if (step == 'n') {
                QCOMPARE(tickets.Next(), last + 1);  // numbered in the order asked
                ++last;
            } else {
                tickets.StopAll();
            }
        }
        QCOMPARE(states.size(), last);
        for (int ticket = 1; ticket <= last; ++ticket) {
            const QChar state = states[ticket - 1];
            QCOMPARE(tickets.Stopped(ticket), state == 's');
            QCOMPARE(tickets.Current(ticket), state == 'c');
        }
    }
};

}  // namespace velkor::test

QTEST_APPLESS_MAIN(velkor::test::WorkerTicketsTest)
#include "workertickets_test.moc"
