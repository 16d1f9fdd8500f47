// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A velkor-server as a source of the telemetry window: its reader on a thread
// of its own, each station's frames as a source of the table (so that they
// merge with the captures as captures merge with each other), and what the
// status bar says of it. The window only shows what this says.

#include <QObject>
#include <QString>
#include <QThread>
#include <QUrl>
#include <memory>

#include "serverreader.h"
#include "workertickets.h"

namespace velkor::telemetry {

class ServerFeed : public QObject {
    Q_OBJECT

  public:
    explicit ServerFeed(QObject* parent = nullptr);
    // Stops reading and waits for the reader.
    ~ServerFeed() override;

    // Reads every reception of the server at `base` (as ServerUrl gives it);
    // when `follow`, then asks for new ones every poll interval (5 s unless
    // set). A server
    // read before is let go.
    void Open(const QUrl& base, bool follow);
    // Stops reading and following; the stations read stay.
    void Stop();
    // Stops, and lets the stations go: the table was closed.
    void Close();

    void SetPollInterval(int ms) { pollMs_ = ms; }
    bool IsReading() const { return state_ == State::Reading; }
    bool IsFollowing() const { return state_ == State::Following; }
    const QUrl& Url() const { return url_; }
    // The address as the user reads it: "http://127.0.0.1:8073".
    QString Name() const;
    // The stations read, null until the first reading is done. The table
    // holds the pointer for as long as it shows them.
    std::shared_ptr<const ServerStations> Stations() const { return stations_; }
    // What the status bar says of the server (empty: nothing); Troubled()
    // when the server does not answer while it is followed.
    QString StateText() const;
    bool Troubled() const { return !trouble_.isEmpty(); }

  signals:
    // The stations are read: the table is made again with them.
    void Loaded();
    // Receptions joined the stations while following. `remade`: the table
    // is to be made again, as some are of a station not read before, or were
    // heard too long before the latest to join the table as its newest rows
    // (a station sending a pass it recorded hours ago).
    void RowsArrived(bool remade);
    void StateChanged();
    // Reading the server failed: `problem` says why; nothing of it is shown.
    void Failed(const QString& problem);

  private:
    enum class State { Idle, Reading, Following };

    void OnProgress(int ticket, qint64 receptions);
    void OnLoaded(int ticket, const std::shared_ptr<ServerStations>& stations);
    void OnReceived(int ticket, const std::shared_ptr<const ReceptionBatch>& batch);
    void OnUnreachable(int ticket, const QString& problem);
    void OnEnded(int ticket, const QString& problem);

    QThread thread_;
    ServerReader* reader_;
    WorkerTickets tickets_;  // of the Opens
    int pollMs_ = 5000;
    State state_ = State::Idle;
    bool follow_ = false;  // of the last Open
    QUrl url_;
    qint64 read_ = 0;  // receptions read so far by the first reading
    QString trouble_;
    std::shared_ptr<ServerStations> stations_;
};

}  // namespace velkor::telemetry
