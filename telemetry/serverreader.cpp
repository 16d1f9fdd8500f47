// SPDX-License-Identifier: GPL-3.0-or-later
#include "serverreader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>
#include <algorithm>
#include <limits>
#include <tuple>

#include "rxdate.h"

namespace velkor::telemetry {

namespace {

// A server that neither answers nor fails within this long is taken as gone.
constexpr int kAnswerTimeoutMs = 30'000;

// QByteArray::fromHex skips characters that are not hex digits instead of failing, so Parse asks
// this first. An empty text passes, which is why Parse tests for that itself.
bool IsHex(const QString& text) {
    return std::ranges::all_of(text, [](QChar c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

QString NotReceptions() {
    return QObject::tr("its answer is not a velkor-server's list of receptions");
}

}  // namespace

std::optional<QUrl> ServerUrl(const QString& text, QString* problem) {
    const auto refuse = [problem](const QString& why) -> std::optional<QUrl> {
        if (problem) *problem = why;
        return std::nullopt;
    };
    QString written = text.trimmed();
    if (written.isEmpty()) return refuse(QObject::tr("no address given"));
    // Without a scheme, "host:8073" would be parsed as the scheme "host" with the path "8073".
    if (!written.contains("://")) written.prepend("http://");
    QUrl url(written, QUrl::StrictMode);
    if (!url.isValid()) return refuse(QObject::tr("not an address (%1)").arg(url.errorString()));
    if (url.scheme() != "http" && url.scheme() != "https")
        return refuse(QObject::tr("only http and https servers can be read"));
    if (url.host().isEmpty()) return refuse(QObject::tr("the address names no host"));
    if (url.hasQuery() || url.hasFragment())
        return refuse(QObject::tr("the address of the server itself, without a query"));
    // The API is found below the address, also behind a proxy's path.
    if (!url.path().endsWith('/')) url.setPath(url.path() + '/');
    return url;
}

// Binary search in the callsigns, which are kept sorted and without duplicates. callsigns[i] and
// frames[i] belong together, so both vectors gain an entry at the same index. The frames are held
// by pointer, so a reference returned earlier stays good when a later station shifts the entries.
HeardFrames& ServerStations::Station(const std::string& callsign, bool* made) {
    const auto place = std::ranges::lower_bound(callsigns, callsign);
    // Taken as a number before the insertion, which invalidates `place`.
    const auto index = place - callsigns.begin();
    const bool isNew = place == callsigns.end() || *place != callsign;
    if (isNew) {
        callsigns.insert(place, callsign);
        frames.insert(frames.begin() + index, std::make_unique<HeardFrames>());
    }
    if (made) *made = isNew;
    return *frames[static_cast<std::size_t>(index)];
}

std::uint64_t ServerStations::Receptions() const {
    std::uint64_t receptions = 0;
    for (const auto& station : frames) receptions += station->FrameCount();
    return receptions;
}

std::shared_ptr<ServerStations> ServerStations::Sorted() const {
    auto sorted = std::make_shared<ServerStations>();
    sorted->callsigns = callsigns;
    sorted->newestMs = newestMs;
    for (const auto& station : frames) {
        // Pairs of time and index are sorted rather than the frames: times 300, 100, 300 give the
        // indices 1, 0, 2. A stamp that gives no time counts as 0.
        std::vector<std::pair<qint64, std::size_t>> order;
        order.reserve(station->FrameCount());
        for (std::size_t i = 0; i < station->FrameCount(); ++i)
            order.emplace_back(RxMillisOf(station->Stamp(i)).value_or(0), i);
        std::ranges::stable_sort(order, {}, &std::pair<qint64, std::size_t>::first);
        auto& copy = sorted->frames.emplace_back(std::make_unique<HeardFrames>());
        for (const auto& [timeMs, i] : order) copy->Add(station->Frame(i), timeMs);
    }
    return sorted;
}

ServerReader::ServerReader(QObject* parent) : QObject(parent) {}

// Begins afresh from reception 0, whatever was being read before. Stop() comes first, so that the
// old request is let go before the new ticket is set and cannot report under it.
void ServerReader::Start(const QUrl& base, bool follow, int pollMs, int ticket) {
    Stop();
    // Made on the reader's own thread, where they are used.
    if (!network_) {
        network_ = new QNetworkAccessManager(this);
        poll_ = new QTimer(this);
        // Single shot: it is started again only once an answer or a failure has been dealt with,
        // so a slow server never has two requests waiting.
        poll_->setSingleShot(true);
        connect(poll_, &QTimer::timeout, this, &ServerReader::Ask);
    }
    base_ = base;
    follow_ = follow;
    poll_->setInterval(pollMs);
    ticket_ = ticket;
    after_ = 0;
    stations_.clear();
    loaded_ = false;
    unreachable_ = false;
    Ask();
}

void ServerReader::Stop() {
    if (poll_) poll_->stop();
    // abort() emits finished at once, which calls OnAnswer from here. asking_ is already null by
    // then, so OnAnswer drops the reply and only has it deleted.
    if (QNetworkReply* reply = std::exchange(asking_, nullptr)) reply->abort();
    pending_.clear();
    pending_.shrink_to_fit();
}

void ServerReader::Ask() {
    QUrl url = base_.resolved(QUrl("api/receptions"));
    QUrlQuery query;
    query.addQueryItem("after", QString::number(after_));
    query.addQueryItem("limit", QString::number(kPage));
    url.setQuery(query);
    QNetworkRequest request(url);
    request.setTransferTimeout(kAnswerTimeoutMs);
    asking_ = network_->get(request);
    // The reply is captured by value, so that OnAnswer can tell it from the one asked for last.
    connect(asking_, &QNetworkReply::finished, this, [this, reply = asking_] { OnAnswer(reply); });
}

// Drives the whole reading. A full page leads straight to the next Ask, a shorter one ends the
// first reading, and from then on the timer spaces the requests.
void ServerReader::OnAnswer(QNetworkReply* reply) {
    reply->deleteLater();
    if (reply != asking_) return;  // stopped meanwhile
    asking_ = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    QString problem;
    ReceptionBatch batch;
    // The attribute is unset when no HTTP answer came (no connection, say), and toInt() makes that
    // 0.
    if (status == 0) {
        problem = reply->errorString();
    } else if (status != 200) {
        problem = tr("it answered %1 %2")
                      .arg(status)
                      .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
    } else {
        problem = Parse(reply->readAll(), batch);
    }
    if (!problem.isEmpty()) return Fail(problem);
    // Says once, with an empty problem, that the server answers again after a failed poll.
    if (std::exchange(unreachable_, false)) emit Unreachable(ticket_, {});
    // Counted before Take, which may move the batch away. With 45,000 receptions the pages hold
    // 20,000, 20,000 and 5,000, and the third ends the reading; with exactly 20,000, a second,
    // empty page ends it.
    const bool more = batch.size() == kPage;
    Take(batch);
    if (more) return Ask();
    if (!loaded_) {
        loaded_ = true;
        auto stations = std::make_shared<ServerStations>();
        // Each station's frames in the order it heard them, as its capture holds them.
        std::ranges::stable_sort(pending_, {}, [](const ServerReception& reception) {
            return std::tie(reception.station, reception.timeMs);
        });
        for (const ServerReception& reception : pending_) {
            stations->Station(reception.station).Add(reception.Frame(), reception.timeMs);
            stations->newestMs = std::max(stations->newestMs, reception.timeMs);
        }
        // Let go before Loaded is sent, as the stations now hold the frames and this list can be
        // large.
        pending_.clear();
        pending_.shrink_to_fit();
        emit Loaded(ticket_, std::move(stations));
        if (!follow_) return emit Ended(ticket_, {});
    }
    poll_->start();
}

// Reads one JSON object a line, and one bad line refuses the whole answer. OnAnswer then drops the
// batch as far as it was filled.
QString ServerReader::Parse(const QByteArray& body, ReceptionBatch& batch) {
    qint64 last = after_;
    for (const QByteArray& line : body.split('\n')) {
        if (line.isEmpty()) continue;
        // A line that is not JSON gives an empty object, whose number reads as -1 and fails the
        // test below, since `last` is never under 0.
        const QJsonObject fields = QJsonDocument::fromJson(line).object();
        const qint64 number = fields["number"].toInteger(-1);
        const QString station = fields["station"].toString();
        // The lowest value stands for a missing time, so that 0 and times before 1970 are still
        // accepted.
        constexpr qint64 kNone = std::numeric_limits<qint64>::min();
        const qint64 timeMs = fields["time"].toInteger(kNone);
        const QString hex = fields["frame"].toString();
        // Numbers rise through an answer and from one answer to the next.
        if (number <= last || station.isEmpty() || timeMs == kNone || hex.isEmpty() ||
            hex.size() % 2 != 0 || !IsHex(hex)) {
            return NotReceptions();
        }
        last = number;
        std::string callsign = station.toStdString();
        if (stations_.insert(callsign).second && stations_.size() > kMostStations)
            return tr("more than %1 stations: more than this window merges").arg(kMostStations);
        batch.push_back({std::move(callsign), timeMs, QByteArray::fromHex(hex.toLatin1())});
    }
    // Moved on only when every line was good, so after a refused answer the next poll asks for the
    // same receptions again.
    after_ = last;
    return {};
}

// Gathers pages until the first reading is over, and afterwards passes each batch on by itself. An
// empty poll sends nothing.
void ServerReader::Take(ReceptionBatch& batch) {
    if (!loaded_) {
        std::ranges::move(batch, std::back_inserter(pending_));
        emit Progress(ticket_, static_cast<qint64>(pending_.size()));
    } else if (!batch.empty()) {
        emit Received(ticket_, std::make_shared<const ReceptionBatch>(std::move(batch)));
    }
}

// A failure in the first reading ends it, and Stop() drops the pages gathered so far. Once loaded,
// a failure only waits for the next poll, which goes on from after_.
void ServerReader::Fail(const QString& problem) {
    if (!loaded_) {
        Stop();
        return emit Ended(ticket_, problem);
    }
    unreachable_ = true;
    emit Unreachable(ticket_, problem);
    poll_->start();
}

}  // namespace velkor::telemetry
