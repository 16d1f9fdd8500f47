// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading a velkor-server's receptions on a thread of its own: every
// reception it keeps, a page at a time, made into one source of the table for
// each station; then, when following, the receptions stored since, asked for
// every few seconds as the server's dashboard asks. Each Start has a number
// (its ticket), as the live worker's Listens do, so that what a stopped read
// still sends is told apart.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "heardframes.h"

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

namespace velkor::telemetry {

// The server's address as the user gives it ("http://host:8073", "host:8073",
// a path when it sits behind a proxy); nothing when it is not one, with the
// reason in `problem`. Only http and https are spoken.
std::optional<QUrl> ServerUrl(const QString& text, QString* problem = nullptr);

// One reception: the station that heard the frame, when, and the frame.
struct ServerReception {
    std::string station;
    qint64 timeMs = 0;
    QByteArray frame;

    Bytes Frame() const {
        return {reinterpret_cast<const std::uint8_t*>(frame.constData()),
                static_cast<std::size_t>(frame.size())};
    }
};
using ReceptionBatch = std::vector<ServerReception>;

// The stations' frames, one source each, in callsign order.
struct ServerStations {
    std::vector<std::string> callsigns;
    std::vector<std::unique_ptr<HeardFrames>> frames;

    // The station's source, made (in its place in the order) when it is new;
    // `made` says whether it was.
    HeardFrames& Station(const std::string& callsign, bool* made = nullptr);
    // The receptions held, of every station.
    std::uint64_t Receptions() const;

    // A copy with each station's frames in the order it heard them (stable
    // for equal times), as a capture holds them: receptions sent late join a
    // station's frames at the end.
    std::shared_ptr<ServerStations> Sorted() const;

    // The time of the latest reception held (ms since 1970).
    qint64 newestMs = std::numeric_limits<qint64>::min();
};

class ServerReader : public QObject {
    Q_OBJECT

  public:
    explicit ServerReader(QObject* parent = nullptr);

    // Receptions asked for in one request at most (the server's own limit).
    static constexpr int kPage = 20'000;
    // Stations read at most: each is a source of the table, whose merge looks
    // at every source for every row, and whose rows number their source in
    // 16 bits. A network of a satellite has hundreds.
    static constexpr std::size_t kMostStations = 4'096;

  public slots:
    // Reads every reception of the server at `base`; then, when `follow`,
    // asks for new ones every `pollMs` until Stop.
    void Start(const QUrl& base, bool follow, int pollMs, int ticket);
    void Stop();

  signals:
    // Every signal names the Start it comes from.
    void Progress(int ticket, qint64 receptions);
    // Every reception the server kept when it was asked.
    void Loaded(int ticket, std::shared_ptr<velkor::telemetry::ServerStations> stations);
    // Receptions stored since, while following.
    void Received(int ticket, std::shared_ptr<const velkor::telemetry::ReceptionBatch> batch);
    // While following: the server did not answer (`problem` says why, empty
    // once it answers again); it is asked again at the next poll.
    void Unreachable(int ticket, const QString& problem);
    // Reading is over: `problem` says why when the first reading failed.
    void Ended(int ticket, const QString& problem);

  private:
    void Ask();
    void OnAnswer(QNetworkReply* reply);
    // Takes the receptions of an answer into `batch`; returns why it is none
    // (empty when it is).
    QString Parse(const QByteArray& body, ReceptionBatch& batch);
    void Take(ReceptionBatch& batch);
    void Fail(const QString& problem);

    QNetworkAccessManager* network_ = nullptr;
    QTimer* poll_ = nullptr;
    QNetworkReply* asking_ = nullptr;
    QUrl base_;
    bool follow_ = false;
    int ticket_ = 0;
    qint64 after_ = 0;  // the last reception's number received
    bool loaded_ = false;
    bool unreachable_ = false;
    ReceptionBatch pending_;  // the first reading's receptions, made into stations at its end
    std::unordered_set<std::string> stations_;  // the callsigns read
};

}  // namespace velkor::telemetry

Q_DECLARE_METATYPE(std::shared_ptr<velkor::telemetry::ServerStations>)
Q_DECLARE_METATYPE(std::shared_ptr<const velkor::telemetry::ReceptionBatch>)
