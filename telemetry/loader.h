#pragma once
// Reading captures on a worker thread, so that the window never freezes: the
// frames of each capture are handed to the window thread, with progress on
// the way, and reading can be cancelled between any two frames.

#include <QObject>
#include <QStringList>
#include <atomic>
#include <memory>
#include <string>

#include "framelists.h"

namespace velkor::telemetry {

// A capture read into memory, as the decoder window's Open reads it.
struct LoadedCapture {
    QString path;
    CaptureFrames frames;
    std::uint64_t dataFrames = 0;
    QString problem;  // the failure that cut reading short (its frames before it are kept)
};

class CaptureLoader : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;
    // From any thread: stops the reading under way after its current frame.
    void Cancel() { cancelled_ = true; }

  public slots:
    // Reads the captures one after the other (on the thread the loader lives on).
    void Load(const QStringList& paths);

  signals:
    void Progress(const QString& path, qint64 done, qint64 total);
    void Loaded(std::shared_ptr<velkor::telemetry::LoadedCapture> capture);
    // Nothing of it is loaded: `message` says why, as the decoder window would.
    void Failed(const QString& path, const QString& message);
    void Finished(bool cancelled);

  private:
    std::atomic<bool> cancelled_{false};
};

}  // namespace velkor::telemetry

Q_DECLARE_METATYPE(std::shared_ptr<velkor::telemetry::LoadedCapture>)
