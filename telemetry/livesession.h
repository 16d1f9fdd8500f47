// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Live reception for the telemetry window: the worker on its own thread, the
// frames of the run as a source of the table, the counts and the link state.
// The window only shows what this says and forwards the user's commands.

#include <QObject>
#include <QString>
#include <QThread>
#include <cstdint>
#include <memory>

#include "livesource.h"
#include "liveworker.h"

class QTimer;

namespace velkor::telemetry {

struct LiveCounts {
    std::uint64_t frames = 0;     // of this run, every station's
    std::uint64_t satellite = 0;  // of this run, the satellite's
    qint64 lastMillis = 0;        // reception time of the last frame; 0 before the first
};

class LiveSession : public QObject {
    Q_OBJECT

  public:
    explicit LiveSession(QObject* parent = nullptr);
    // Stops the run under way and waits for the worker.
    ~LiveSession() override;

    // Receives frames from the modem at `endpoint`, recording them into
    // `recordPath` (none when empty), into a new source; a run under way is
    // stopped first.
    void Listen(const QString& endpoint, const QString& recordPath);
    // The worker stops once the frame it is recording is on disk; the frames
    // it recorded before still join the source.
    void Stop();
    // The link is lost and the worker waits to try the modem again: it tries
    // at once. Otherwise nothing.
    void ReconnectNow();
    bool CanReconnect() const { return listening_ && link_ == LinkState::Lost; }
    // The table was closed: a run under way goes on into a new source, the
    // frames of a run that is over are dropped.
    void CloseSource();

    bool IsListening() const { return listening_; }
    const QString& Endpoint() const { return endpoint_; }
    LinkState Link() const { return link_; }
    // Why the link was lost, in the receiver's words.
    const QString& LinkMessage() const { return linkMessage_; }
    const LiveCounts& Counts() const { return counts_; }
    // The frames of the last run, null before the first. The table holds the
    // pointer for as long as it shows them.
    std::shared_ptr<const LiveSource> Source() const { return source_; }

  signals:
    // Frames have joined the source; a burst of them is one signal.
    void RowsArrived();
    void LinkChanged();
    void Warning(const QString& message);
    // Listening has ended by itself: `problem` says why.
    void Failed(const QString& problem);
    // The worker is done with the last Listen (stopped or failed).
    void WorkerIdle();

  private:
    void OnFrame(int ticket, quint8 command, const QByteArray& data, qint64 rxMillis);
    void OnState(int ticket, LinkState state, const QString& message);
    void OnEnded(int ticket, const QString& problem);

    QThread thread_;
    LiveWorker* worker_;
    QTimer* refresh_;  // frames arriving together are shown together
    int ticket_ = 0;   // of the last Listen
    bool listening_ = false;
    QString endpoint_;
    LinkState link_ = LinkState::Connecting;
    QString linkMessage_;
    LiveCounts counts_;
    std::shared_ptr<LiveSource> source_;
};

}  // namespace velkor::telemetry
