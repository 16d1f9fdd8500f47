// SPDX-License-Identifier: GPL-3.0-or-later
#include "loader.h"

#include <QFileInfo>

#include "failure.h"
#include "framelists.h"

namespace velkor::telemetry {

namespace {

struct Cancelled {};

// Progress is shown every so many frames: often enough for the bar, rarely
// enough to cost nothing against the reading.
constexpr std::uint64_t kFramesPerReport = 1 << 14;

QString MessageOf(const Failure& failure) {
    return QString::fromStdString(MessageBoxText(failure.what()));
}

QString NoFrames() {
    return QObject::tr("holds no KISS frames.");
}

// What makes a path no capture before it is read, said as it is: the
// decoder window's messages ("File access denied") would not tell why.
QString NotACapture(const QString& path) {
    const QFileInfo file(path);
    if (file.isDir()) return QObject::tr("is a folder.");
    if (file.exists() && file.size() == 0) return QObject::tr("is empty.");
    return {};
}

}  // namespace

void CaptureLoader::Load(const QStringList& paths, int ticket) {
    const auto cancelled = [&] { return tickets_.Stopped(ticket); };
    for (const QString& path : paths) {
        auto capture = std::make_shared<LoadedCapture>();
        capture->path = path;
        std::uint64_t calls = 0;
        const auto progress = [&](std::uint64_t done, std::uint64_t total) {
            if (frameHook_) frameHook_();
            if (cancelled()) throw Cancelled{};
            if (++calls % kFramesPerReport == 0 || done == total) {
                emit Progress(path, static_cast<qint64>(done), static_cast<qint64>(total));
            }
        };
        if (const QString problem = NotACapture(path); !problem.isEmpty()) {
            emit Failed(path, problem);
            continue;
        }
        try {
            if (cancelled()) throw Cancelled{};
            capture->dataFrames = LoadCaptureFrames(path.toStdString(), capture->frames, progress);
        } catch (const Cancelled&) {
            emit Finished(true);
            return;
        } catch (const IoError& error) {
            // Bytes that never make a whole frame are not a capture at all.
            if (error.Code() == kReadBeyondEnd && capture->frames.FrameCount == 0) {
                emit Failed(path, NoFrames());
                continue;
            }
            // A capture cut inside its last frame keeps the frames before it.
            if (error.Code() != kReadBeyondEnd) {
                emit Failed(path, MessageOf(error));
                continue;
            }
            capture->problem = MessageOf(error);
        } catch (const Failure& failure) {
            emit Failed(path, MessageOf(failure));
            continue;
        } catch (const std::bad_alloc&) {
            emit Failed(path, MessageOf(OutOfMemory()));
            continue;
        }
        if (capture->frames.FrameCount == 0) {
            emit Failed(path, NoFrames());
            continue;
        }
        emit Loaded(std::move(capture));
    }
    emit Finished(false);
}

}  // namespace velkor::telemetry
