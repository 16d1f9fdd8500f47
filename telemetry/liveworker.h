// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Live reception on a thread of its own: the live library's Receiver runs on
// the thread this object lives on, records every frame into the capture
// chosen, and hands each frame on by queued signals. Each Listen has a
// number (its ticket), as the capture loader's reads do, so that a Stop
// asked for before its Listen has begun still stops it.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <mutex>

#include "receiver.h"
#include "workertickets.h"

namespace velkor::telemetry {

class LiveWorker : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;
    // From any thread: the number of the next Listen to ask for.
    int NextTicket() { return tickets_.Next(); }
    // From any thread: stops every Listen asked for so far; the one under way
    // returns once the frame being recorded is on disk.
    void Stop();
    // From any thread: the Listen under way, if it is waiting to try the
    // modem again, tries at once.
    void ReconnectNow();

  public slots:
    // Receives from `endpoint` ("host:port", "[::1]:port", "/dev/ttyUSB0:9600")
    // until Stop, recording into `recordPath` (none when empty); `ticket`
    // from NextTicket. A Listen stopped before it began opens nothing.
    void Listen(const QString& endpoint, const QString& recordPath, int ticket);

  signals:
    // Every signal names the Listen it comes from.
    void FrameReceived(int ticket, quint8 command, const QByteArray& data, qint64 rxMillis);
    void StateChanged(int ticket, velkor::LinkState state, const QString& message);
    void Warning(int ticket, const QString& message);
    // Listening is over: `problem` says why when it was not Stop.
    void Ended(int ticket, const QString& problem);

  private:
    WorkerTickets tickets_;
    std::mutex mutex_;  // guards receiver_, and orders it with a Stop
    Receiver* receiver_ = nullptr;
};

}  // namespace velkor::telemetry

Q_DECLARE_METATYPE(velkor::LinkState)
