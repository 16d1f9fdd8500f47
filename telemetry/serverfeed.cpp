// SPDX-License-Identifier: GPL-3.0-or-later
#include "serverfeed.h"

#include <algorithm>

#include "texts.h"

namespace velkor::telemetry {

// Runs a ServerReader on a thread of its own and keeps the stations and state shown for it.
// Requests reach the reader through its event loop, and its signals come back queued to the slots
// here, so the members are touched by this object's thread alone. Each Open takes a new ticket,
// and the slots drop signals whose ticket is no longer current. Batches count only once OnLoaded
// has set stations_.
ServerFeed::ServerFeed(QObject* parent) : QObject(parent), reader_(new ServerReader) {
    qRegisterMetaType<std::shared_ptr<ServerStations>>();
    qRegisterMetaType<std::shared_ptr<const ReceptionBatch>>();
    reader_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, reader_, &QObject::deleteLater);
    connect(reader_, &ServerReader::Progress, this, &ServerFeed::OnProgress);
    connect(reader_, &ServerReader::Loaded, this, &ServerFeed::OnLoaded);
    connect(reader_, &ServerReader::Received, this, &ServerFeed::OnReceived);
    connect(reader_, &ServerReader::Unreachable, this, &ServerFeed::OnUnreachable);
    connect(reader_, &ServerReader::Ended, this, &ServerFeed::OnEnded);
    thread_.start();
}

ServerFeed::~ServerFeed() {
    // Blocks until Stop has run, which needs the reader's event loop, so it must come before
    // quit(). Called from the reader's own thread, this would deadlock.
    QMetaObject::invokeMethod(reader_, &ServerReader::Stop, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

void ServerFeed::Open(const QUrl& base, bool follow) {
    url_ = base;
    follow_ = follow;
    state_ = State::Reading;
    read_ = 0;
    trouble_.clear();
    stations_.reset();
    // The lambda carries copies, so the worker thread reads no member of this object.
    QMetaObject::invokeMethod(
        reader_,
        [reader = reader_, base, follow, pollMs = pollMs_, ticket = tickets_.Next()] {
            reader->Start(base, follow, pollMs, ticket);
        },
        Qt::QueuedConnection);
    emit StateChanged();
}

void ServerFeed::Stop() {
    if (state_ == State::Idle) return;
    tickets_.StopAll();  // whatever the reader still sends is not taken
    QMetaObject::invokeMethod(reader_, &ServerReader::Stop, Qt::QueuedConnection);
    state_ = State::Idle;
    trouble_.clear();
    emit StateChanged();
}

void ServerFeed::Close() {
    Stop();
    stations_.reset();
    url_.clear();
    emit StateChanged();
}

QString ServerFeed::Name() const {
    // User info is left out, so a password in the address is not displayed.
    QString name = url_.toDisplayString(QUrl::RemoveUserInfo);
    if (name.endsWith('/')) name.chop(1);
    return name;
}

QString ServerFeed::StateText() const {
    if (url_.isEmpty()) return {};
    if (state_ == State::Reading)
        return tr("Server %1: reading, %2")
            .arg(Name(),
                 CountText(static_cast<std::uint64_t>(read_), tr("reception"), tr("receptions")));
    if (!trouble_.isEmpty()) {
        return tr("Server %1 does not answer (%2); asking again every %3 s")
            .arg(Name(), trouble_)
            .arg(pollMs_ / 1000.0);
    }
    if (!stations_) return {};
    const QString read =
        tr("Server %1: %2 of %3")
            .arg(Name(), CountText(stations_->Receptions(), tr("reception"), tr("receptions")),
                 CountText(stations_->callsigns.size(), tr("station"), tr("stations")));
    return state_ == State::Following ? read + tr(", following") : read;
}

void ServerFeed::OnProgress(int ticket, qint64 receptions) {
    if (!tickets_.Current(ticket)) return;
    read_ = receptions;
    emit StateChanged();
}

void ServerFeed::OnLoaded(int ticket, const std::shared_ptr<ServerStations>& stations) {
    if (!tickets_.Current(ticket)) return;
    stations_ = stations;
    // Without following the state is Idle again, but stations_ stays, so StateText still gives the
    // counts.
    state_ = follow_ ? State::Following : State::Idle;
    emit Loaded();
    emit StateChanged();
}

void ServerFeed::OnReceived(int ticket, const std::shared_ptr<const ReceptionBatch>& batch) {
    if (!tickets_.Current(ticket) || !stations_) return;
    // The table takes new frames as the newest, merging each with the rows
    // of the last minutes: one heard longer before the latest would be shown
    // again, at the end, rather than counted on its row.
    constexpr qint64 kMergedWithinMs = 2 * kSameFrameSeconds * 1000;
    bool remade = false;
    for (const ServerReception& reception : *batch) {
        bool made = false;
        stations_->Station(reception.station, &made).Add(reception.Frame(), reception.timeMs);
        // Compared before newestMs takes in this reception. If kSameFrameSeconds were 60, the
        // window would be 120000 ms: with newestMs at 500000, a reception at 379999 sets remade
        // and one at 380000 does not.
        remade |= made || reception.timeMs < stations_->newestMs - kMergedWithinMs;
        stations_->newestMs = std::max(stations_->newestMs, reception.timeMs);
    }
    // A new copy, so that the table shown keeps its own until it is replaced.
    if (remade) stations_ = stations_->Sorted();
    // When remade is false, stations_ is still the same object, extended in place.
    emit RowsArrived(remade);
    emit StateChanged();
}

void ServerFeed::OnUnreachable(int ticket, const QString& problem) {
    if (!tickets_.Current(ticket)) return;
    trouble_ = problem;
    emit StateChanged();
}

void ServerFeed::OnEnded(int ticket, const QString& problem) {
    if (!tickets_.Current(ticket)) return;
    state_ = State::Idle;
    if (!problem.isEmpty()) {
        // Composed before url_ is cleared, because Name() reads it. An empty problem is a plain
        // end, which keeps the address.
        const QString failure = tr("Server %1 cannot be read: %2.").arg(Name(), problem);
        url_.clear();
        emit Failed(failure);
    }
    emit StateChanged();
}

}  // namespace velkor::telemetry
