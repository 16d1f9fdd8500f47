#include "liveworker.h"

#include <memory>
#include <optional>

#include "receiver.h"
#include "recorder.h"

namespace velkor::telemetry {

void LiveWorker::Stop() {
    const std::lock_guard lock(mutex_);
    stopAsked_ = true;
    if (receiver_ != nullptr) receiver_->Stop();
}

void LiveWorker::Listen(const QString& endpointText, const QString& recordPath) {
    {
        const std::lock_guard lock(mutex_);
        stopAsked_ = false;
    }
    QString problem;
    try {
        const Endpoint endpoint = ParseEndpoint(endpointText.toStdString());
        std::optional<CaptureRecorder> recorder;
        if (!recordPath.isEmpty()) recorder.emplace(recordPath.toStdString());
        // The same words as velkor-dump's, naming the file that keeps the bytes.
        if (recorder && recorder->CutBytes() > 0) {
            emit Warning(QString::fromStdString(recorder->RepairText()));
        }
        ReceiverCallbacks callbacks;
        callbacks.onFrame = [this](std::uint8_t command, Bytes data, std::int64_t rxMillis) {
            emit FrameReceived(command,
                               QByteArray(reinterpret_cast<const char*>(data.data()),
                                          static_cast<qsizetype>(data.size())),
                               rxMillis);
        };
        callbacks.onState = [this](LinkState state, const std::string& message) {
            emit StateChanged(static_cast<int>(state), QString::fromStdString(message));
        };
        callbacks.onWarning = [this](const std::string& message) {
            emit Warning(QString::fromStdString(message));
        };
        ReceiverOptions options;
        options.recorder = recorder ? &*recorder : nullptr;
        Receiver receiver(endpoint, callbacks, options);
        {
            const std::lock_guard lock(mutex_);
            if (stopAsked_) receiver.Stop();
            receiver_ = &receiver;
        }
        try {
            receiver.Run();
        } catch (...) {
            const std::lock_guard lock(mutex_);
            receiver_ = nullptr;
            throw;
        }
        const std::lock_guard lock(mutex_);
        receiver_ = nullptr;
    } catch (const std::exception& error) {
        problem = QString::fromStdString(error.what());
    }
    emit Ended(problem);
}

}  // namespace velkor::telemetry
