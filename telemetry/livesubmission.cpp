// SPDX-License-Identifier: GPL-3.0-or-later
#include "livesubmission.h"

#include <QMetaObject>

#include "station.h"
#include "submitter.h"

namespace velkor::telemetry {

// Runs a submitter over the recording of a listening run and shows its progress as one line of
// text. Start reads the station settings, builds a Submitter and starts a one-second timer whose
// ticks redraw the label from the submitter's status. Whether submitter_ is null is the state the
// methods go by: Stop and ShowStatus return at once without one, and Start calls Stop first so
// that two never run together.
LiveSubmission::LiveSubmission(QObject* parent) : QObject(parent), label_(new QLabel) {
    label_->hide();
    refresh_.setInterval(1000);
    connect(&refresh_, &QTimer::timeout, this, &LiveSubmission::ShowStatus);
}

// Defaulted here and not in the header, where Submitter is only declared: unique_ptr needs the
// full type to delete it.
LiveSubmission::~LiveSubmission() = default;

void LiveSubmission::Start(const QString& recording) {
    Stop();
    Station station;
    try {
        station = ReadStation(DefaultStationPath());
    } catch (const StationError& error) {
        emit Problem(tr("Frames are not submitted: %1").arg(QString::fromStdString(error.what())));
        return;
    }
    if (!station.submitWhileListening) return;
    const auto missing = MissingForSubmission(station);
    if (recording.isEmpty() || station.servers.empty() || !missing.empty()) {
        emit Problem(recording.isEmpty() ? tr("Frames are not submitted: nothing is recorded.")
                                         : tr("Frames are not submitted: the station settings "
                                              "lack servers, callsign, location or NORAD number."));
        return;
    }
    SubmitterOptions options{
        .capture = recording.toStdString(),
        .servers = station.servers,
        .station = station,
        .follow = true,
        .onMessage = [this](const std::string& message) {
            // From the submitter's thread to the window's.
            QMetaObject::invokeMethod(
                this, [this, text = QString::fromStdString(message)] { emit Problem(text); },
                Qt::QueuedConnection);
        }};
    submitter_ = std::make_unique<Submitter>(std::move(options));
    label_->show();
    // The timer first fires after a second, so the label is filled by hand before that.
    ShowStatus();
    refresh_.start();
}

void LiveSubmission::Stop() {
    if (!submitter_) return;
    refresh_.stop();
    submitter_->Stop();
    submitter_->WaitFor(std::chrono::seconds(3));
    // The last counts must be drawn before the reset, as ShowStatus does nothing once the
    // submitter is gone.
    ShowStatus();
    submitter_.reset();
}

void LiveSubmission::ShowStatus() {
    if (!submitter_) return;
    QStringList parts;
    for (const ServerStatus& server : submitter_->Status()) {
        QString part = tr("%1: %2 accepted, %3 waiting")
                           .arg(QString::fromStdString(server.url))
                           .arg(server.accepted)
                           .arg(server.waiting);
        // An error the server has recovered from stays out of the text: it shows only while the
        // server is down or halted.
        if (!server.lastError.empty() && (server.down || server.halted)) {
            part += tr(", last error: %1").arg(QString::fromStdString(server.lastError));
        }
        parts << part;
    }
    label_->setText(tr("SiDS %1").arg(parts.join("; ")));
    label_->setToolTip(label_->text());
}

}  // namespace velkor::telemetry
