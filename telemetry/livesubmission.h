// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's share of the frames: while listening with a recording, and
// when the station asks for it, the recording goes to the station's SiDS
// servers on the submitter's own thread; the status bar shows per server what
// was accepted, what waits and the last error.

#include <QLabel>
#include <QObject>
#include <QTimer>
#include <memory>
#include <string>

namespace velkor {
class Submitter;
}

namespace velkor::telemetry {

class LiveSubmission : public QObject {
    Q_OBJECT

  public:
    explicit LiveSubmission(QObject* parent = nullptr);
    ~LiveSubmission() override;

    // The status bar's part, hidden while nothing is submitted.
    QLabel* Label() { return label_; }

    // Starts submitting `recording` when station.conf asks for it and it can
    // (said with Problem otherwise). Stops what ran before.
    void Start(const QString& recording);
    void Stop();
    bool Submitting() const { return submitter_ != nullptr; }

  signals:
    // A message of the submitter's (an outage, a rejected frame), on the
    // window's thread.
    void Problem(const QString& text);

  private:
    void ShowStatus();

    std::unique_ptr<Submitter> submitter_;
    QLabel* label_;
    QTimer refresh_;
};

}  // namespace velkor::telemetry
