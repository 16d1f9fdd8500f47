// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading captures on a worker thread, so that the window never freezes: the
// frames of each capture are handed to the window thread, with progress on
// the way, and reading can be cancelled between any two frames.

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>

#include "framelists.h"
#include "workertickets.h"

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
    // From any thread: the number of the next Load to ask for.
    int NextTicket() { return tickets_.Next(); }
    // From any thread: stops every Load asked for so far, the one under way
    // after its current frame.
    void Cancel() { tickets_.StopAll(); }
    // Called on the loader's thread after each frame read, before the check
    // for a Cancel: a test holds the reading there to cancel it mid-way. Set
    // it before the first Load.
    void SetFrameHook(std::function<void()> hook) { frameHook_ = std::move(hook); }

  public slots:
    // Reads the captures one after the other (on the thread the loader lives
    // on); `ticket` from NextTicket.
    void Load(const QStringList& paths, int ticket);

  signals:
    void Progress(const QString& path, qint64 done, qint64 total);
    void Loaded(std::shared_ptr<velkor::telemetry::LoadedCapture> capture);
    // Nothing of it is loaded: `message` says why, as the decoder window would.
    void Failed(const QString& path, const QString& message);
    void Finished(bool cancelled);

  private:
    WorkerTickets tickets_;
    std::function<void()> frameHook_;
};

}  // namespace velkor::telemetry

Q_DECLARE_METATYPE(std::shared_ptr<velkor::telemetry::LoadedCapture>)
