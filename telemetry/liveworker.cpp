// SPDX-License-Identifier: GPL-3.0-or-later
#include "liveworker.h"

#include <optional>

#include "recorder.h"

namespace velkor::telemetry {

// Runs a blocking Receiver on the worker's thread and turns its callbacks into signals that carry
// the ticket. Stop and ReconnectNow come from other threads and reach the running receiver through
// receiver_, which is set and cleared under the mutex. A Stop that comes before the receiver
// exists is remembered by the tickets, which Listen checks both at its start and once the receiver
// is registered.
void LiveWorker::Stop() {
    const std::lock_guard lock(mutex_);
    tickets_.StopAll();
    if (receiver_ != nullptr) receiver_->Stop();
}

void LiveWorker::ReconnectNow() {
    const std::lock_guard lock(mutex_);
    if (receiver_ != nullptr) receiver_->ReconnectNow();
}

void LiveWorker::Listen(const QString& endpointText, const QString& recordPath, int ticket) {
    {
        const std::lock_guard lock(mutex_);
        if (tickets_.Stopped(ticket)) {
            emit Ended(ticket, {});
            return;
        }
    }
    QString problem;
    try {
        const Endpoint endpoint = ParseEndpoint(endpointText.toStdString());
        // Declared before the receiver, which holds a plain pointer to it, so that it is destroyed
        // after the receiver.
        std::optional<CaptureRecorder> recorder;
        if (!recordPath.isEmpty()) recorder.emplace(recordPath.toStdString());
        // The same words as velkor-dump's, naming the file that keeps the bytes.
        if (recorder && recorder->CutBytes() > 0) {
            emit Warning(ticket, QString::fromStdString(recorder->RepairText()));
        }
        ReceiverCallbacks callbacks;
        callbacks.onFrame = [this, ticket](std::uint8_t command, Bytes data,
                                           std::int64_t rxMillis) {
            // The QByteArray copies the bytes: a queued signal is delivered after this callback
            // has returned, when the view may no longer be valid.
            emit FrameReceived(ticket, command,
                               QByteArray(reinterpret_cast<const char*>(data.data()),
                                          static_cast<qsizetype>(data.size())),
                               rxMillis);
        };
        callbacks.onState = [this, ticket](LinkState state, const std::string& message) {
            emit StateChanged(ticket, state, QString::fromStdString(message));
        };
        callbacks.onWarning = [this, ticket](const std::string& message) {
            emit Warning(ticket, QString::fromStdString(message));
        };
        ReceiverOptions options;
        options.recorder = recorder ? &*recorder : nullptr;
        Receiver receiver(endpoint, callbacks, options);
        {
            // Set under the lock Stop takes: a Stop either sees the receiver
            // or has already stopped this ticket.
            const std::lock_guard lock(mutex_);
            receiver_ = &receiver;
            if (tickets_.Stopped(ticket)) receiver.Stop();
        }
        try {
            receiver.Run();
        } catch (...) {
            // Cleared before the exception leaves the receiver's scope, or a Stop could call into
            // a destroyed object.
            const std::lock_guard lock(mutex_);
            receiver_ = nullptr;
            throw;
        }
        const std::lock_guard lock(mutex_);
        receiver_ = nullptr;
    } catch (const std::exception& error) {
        problem = QString::fromStdString(error.what());
    }
    // The problem is still empty when Run returned normally, which tells a stop from a failure.
    emit Ended(ticket, problem);
}

}  // namespace velkor::telemetry
