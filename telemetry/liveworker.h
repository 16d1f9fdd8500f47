#pragma once
// Live reception for the window: the live library's Receiver runs on the
// thread this object lives on, records every frame into the capture chosen,
// and hands each frame to the window thread by queued signals.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <mutex>

namespace velkor {
class Receiver;
}

namespace velkor::telemetry {

class LiveWorker : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;
    // From any thread: Listen returns once the frame under way is recorded.
    void Stop();

  public slots:
    // Receives from `endpoint` ("host:port", "[::1]:port", "/dev/ttyUSB0:9600")
    // until Stop, recording into `recordPath` (none when empty).
    void Listen(const QString& endpoint, const QString& recordPath);

  signals:
    void FrameReceived(quint8 command, const QByteArray& data, qint64 rxMillis);
    // state: 0 connecting, 1 connected, 2 lost (retrying by itself).
    void StateChanged(int state, const QString& message);
    void Warning(const QString& message);
    // Listening is over: `problem` says why when it was not Stop.
    void Ended(const QString& problem);

  private:
    std::mutex mutex_;
    Receiver* receiver_ = nullptr;
    bool stopAsked_ = false;
};

}  // namespace velkor::telemetry
