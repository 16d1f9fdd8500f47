// SPDX-License-Identifier: GPL-3.0-or-later
#include "livesession.h"

#include <QTimer>

namespace velkor::telemetry {

// Runs a live reception on a worker thread and gathers its frames in a source on this object's
// side. Listen starts a run under a new ticket, and the worker sends that ticket back with each
// signal, so what a replaced run still delivers can be told apart and dropped. Frames go into the
// source at once, but RowsArrived is held back by a timer, so that a burst of them causes one
// update.
LiveSession::LiveSession(QObject* parent)
    : QObject(parent), worker_(new LiveWorker), refresh_(new QTimer(this)) {
    qRegisterMetaType<velkor::LinkState>();
    worker_->moveToThread(&thread_);
    // The worker has no parent, as an object with one cannot be moved to another thread; it is
    // deleted when the thread finishes.
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    connect(worker_, &LiveWorker::FrameReceived, this, &LiveSession::OnFrame);
    connect(worker_, &LiveWorker::StateChanged, this, &LiveSession::OnState);
    connect(worker_, &LiveWorker::Warning, this, [this](int ticket, const QString& message) {
        if (ticket == ticket_) emit Warning(message);
    });
    connect(worker_, &LiveWorker::Ended, this, &LiveSession::OnEnded);
    thread_.start();
    refresh_->setSingleShot(true);
    refresh_->setInterval(250);
    connect(refresh_, &QTimer::timeout, this, &LiveSession::RowsArrived);
}

LiveSession::~LiveSession() {
    // The worker is told to stop before the thread is asked to quit, and the wait keeps thread_
    // from being destroyed while it still runs.
    worker_->Stop();
    thread_.quit();
    thread_.wait();
}

void LiveSession::Listen(const QString& endpoint, const QString& recordPath) {
    if (listening_) Stop();
    source_ = std::make_shared<LiveSource>();
    listening_ = true;
    endpoint_ = endpoint;
    counts_ = {};
    link_ = LinkState::Connecting;
    linkMessage_.clear();
    ticket_ = worker_->NextTicket();
    QMetaObject::invokeMethod(
        worker_,
        [worker = worker_, endpoint, recordPath, ticket = ticket_] {
            // Runs later on the worker's thread, so it holds copies; a further Listen may have
            // changed the members by then.
            worker->Listen(endpoint, recordPath, ticket);
        },
        Qt::QueuedConnection);
}

void LiveSession::Stop() {
    // The source and ticket stay as they are, so frames already on their way from this run are
    // still added, while OnState ignores its later link changes.
    if (!listening_) return;
    worker_->Stop();
    listening_ = false;
    // What arrived before is shown now, not a quarter second later.
    refresh_->stop();
    emit RowsArrived();
}

void LiveSession::ReconnectNow() {
    if (CanReconnect()) worker_->ReconnectNow();
}

void LiveSession::CloseSource() {
    // While listening, a fresh source takes the frames that follow; otherwise there is none, and
    // OnFrame drops what comes.
    source_ = listening_ ? std::make_shared<LiveSource>() : nullptr;
}

void LiveSession::OnFrame(int ticket, quint8 command, const QByteArray& data, qint64 rxMillis) {
    // A run replaced by a later Listen adds nothing to the later one's source.
    if (ticket != ticket_ || !source_) return;
    ++counts_.frames;
    counts_.lastMillis = rxMillis;
    const Bytes bytes(reinterpret_cast<const std::uint8_t*>(data.constData()),
                      static_cast<std::size_t>(data.size()));
    if (source_->Add(command, bytes, rxMillis)) ++counts_.satellite;
    // A running timer is not started anew, or a steady stream would put the update off for ever.
    if (!refresh_->isActive()) refresh_->start();
}

void LiveSession::OnState(int ticket, LinkState state, const QString& message) {
    if (ticket != ticket_ || !listening_) return;
    link_ = state;
    linkMessage_ = message;
    emit LinkChanged();
}

void LiveSession::OnEnded(int ticket, const QString& problem) {
    if (ticket != ticket_) return;
    if (!problem.isEmpty()) {
        // Cleared before Failed is emitted, so that a handler called directly finds the session
        // stopped and may call Listen again.
        listening_ = false;
        emit Failed(problem);
    }
    emit WorkerIdle();
}

}  // namespace velkor::telemetry
