// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The window's status bar: the problems met (a capture that cannot be read,
// a server that fails), the progress bar and Cancel while anything is read,
// merged or sorted, and the state of live reception, of its submission and
// of the server read. A modem or a server that goes away is said here in
// red, never in a message box.

#include <QObject>
#include <QString>
#include <QStringList>

class QLabel;
class QProgressBar;
class QPushButton;
class QStatusBar;

namespace velkor::telemetry {

class LiveSession;
class LiveSubmission;
class ServerFeed;

class StatusStrip : public QObject {
    Q_OBJECT

  public:
    // Fills `bar` and follows the states of `live`, `submission` and `server`.
    StatusStrip(QStatusBar& bar, LiveSession& live, LiveSubmission& submission, ServerFeed& server);

    void Problem(const QString& text);
    void ClearProblems();
    QString ProblemText() const;

    // `format` as QProgressBar's ("%p%"); `maximum` 0: under way, how far unknown.
    void SetProgress(int value, int maximum);
    void SetProgressFormat(const QString& format);
    void ShowBusy(bool progress, bool cancel);

    // Live reception started, to `endpoint`, or stopped by the user.
    void LiveStarted(const QString& endpoint);
    void LiveStopped();
    // A run that is over goes from the bar.
    void HideLive();
    // The frames of this run and the last one's time.
    void UpdateLiveCounts();
    QString LiveText() const;
    QString ServerText() const;
    QString SubmissionText() const;

  signals:
    void CancelClicked();

  private:
    void OnLinkChanged();
    void OnLiveFailed(const QString& problem);
    void OnServerState();
    void ShowLiveState(const QString& text, bool troubled);

    LiveSession& live_;
    ServerFeed& server_;
    QLabel* problems_;
    QLabel* liveState_;
    QLabel* liveCount_;
    QLabel* submission_;
    QLabel* serverState_;
    QProgressBar* progress_;
    QPushButton* cancel_;
    QStringList problemTexts_;
};

}  // namespace velkor::telemetry
