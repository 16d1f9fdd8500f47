// SPDX-License-Identifier: GPL-3.0-or-later
#include "statusstrip.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>

#include "livesession.h"
#include "livesubmission.h"
#include "serverfeed.h"
#include "texts.h"

namespace velkor::telemetry {

namespace {

// Fills the status bar with labels, a progress bar and a Cancel button and keeps them current.
// Changes of the live link and of the server arrive as signals, upon which the strip reads the new
// state from the session or the feed and keeps no copy of it. The rest is driven through the
// public methods. Live states go through ShowLiveState, which sets text and colour together.
const char* const kTroubled = "color: #b00000";

}  // namespace

// A child of the bar, so deleted with it. The bar also becomes the parent of each widget added to
// it, the submission's label included.
StatusStrip::StatusStrip(QStatusBar& bar, LiveSession& live, LiveSubmission& submission,
                         ServerFeed& server)
    : QObject(&bar),
      live_(live),
      server_(server),
      problems_(new QLabel),
      liveState_(new QLabel),
      liveCount_(new QLabel),
      submission_(submission.Label()),
      serverState_(new QLabel),
      progress_(new QProgressBar),
      cancel_(new QPushButton(tr("Cancel"))) {
    problems_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    progress_->setMaximumWidth(220);
    progress_->setTextVisible(true);
    progress_->hide();
    cancel_->hide();
    connect(cancel_, &QPushButton::clicked, this, &StatusStrip::CancelClicked);
    // The stretch gives the problems all the free width on the left; permanent widgets stand on
    // the right, where the bar's temporary messages do not cover them.
    bar.addWidget(problems_, 1);
    bar.addPermanentWidget(liveState_);
    bar.addPermanentWidget(liveCount_);
    bar.addPermanentWidget(submission_);
    bar.addPermanentWidget(serverState_);
    // The live and server labels stay hidden until LiveStarted or OnServerState has something to
    // show.
    serverState_->hide();
    liveState_->hide();
    liveCount_->hide();
    bar.addPermanentWidget(progress_);
    bar.addPermanentWidget(cancel_);

    connect(&live, &LiveSession::LinkChanged, this, &StatusStrip::OnLinkChanged);
    connect(&live, &LiveSession::Failed, this, &StatusStrip::OnLiveFailed);
    connect(&server, &ServerFeed::StateChanged, this, &StatusStrip::OnServerState);
}

void StatusStrip::Problem(const QString& text) {
    // Problems add up until ClearProblems: side by side in the label, one to a line in the tool
    // tip, where a long list can still be read.
    problemTexts_.append(text);
    problems_->setText(problemTexts_.join("  "));
    problems_->setToolTip(problemTexts_.join("\n"));
}

void StatusStrip::ClearProblems() {
    problemTexts_.clear();
    problems_->clear();
    problems_->setToolTip({});
}

QString StatusStrip::ProblemText() const {
    return problems_->text();
}

void StatusStrip::SetProgress(int value, int maximum) {
    // The range goes first, as the bar ignores a value outside it: 150 of 200 would be lost while
    // the maximum is still 100.
    progress_->setRange(0, maximum);
    progress_->setValue(value);
}

void StatusStrip::SetProgressFormat(const QString& format) {
    progress_->setFormat(format);
}

void StatusStrip::ShowBusy(bool progress, bool cancel) {
    progress_->setVisible(progress);
    cancel_->setVisible(cancel);
}

void StatusStrip::LiveStarted(const QString& endpoint) {
    ShowLiveState(tr("connecting to %1").arg(endpoint), false);
    liveState_->show();
    liveCount_->show();
    UpdateLiveCounts();
}

void StatusStrip::LiveStopped() {
    // The labels stay visible, with the last counts, until HideLive.
    ShowLiveState(tr("stopped listening to %1").arg(live_.Endpoint()), false);
}

void StatusStrip::HideLive() {
    liveState_->hide();
    liveCount_->hide();
}

void StatusStrip::OnLinkChanged() {
    const LinkState link = live_.Link();
    const QString& endpoint = live_.Endpoint();
    // Losing the modem is shown in red while the receiver tries again.
    ShowLiveState(link == LinkState::Connected ? tr("connected to %1").arg(endpoint)
                  : link == LinkState::Lost    ? live_.LinkMessage()
                                               : tr("connecting to %1").arg(endpoint),
                  link == LinkState::Lost);
    UpdateLiveCounts();
}

void StatusStrip::OnLiveFailed(const QString& problem) {
    // Said twice: the list of problems keeps it until cleared, while the live label is overwritten
    // by the next state.
    Problem(problem);
    ShowLiveState(tr("not listening: %1").arg(problem), true);
    UpdateLiveCounts();
}

void StatusStrip::ShowLiveState(const QString& text, bool troubled) {
    liveState_->setText(tr("Live: %1").arg(text));
    // Set on every call: the empty style takes the red of an earlier trouble away.
    liveState_->setStyleSheet(troubled ? kTroubled : "");
}

void StatusStrip::UpdateLiveCounts() {
    const LiveCounts& counts = live_.Counts();
    QString count =
        tr("frames this run %1 (satellite %2)").arg(counts.frames).arg(counts.satellite);
    // Without a time above 0 there is no last frame to name. UtcTimeText is given whole seconds,
    // so 1500 ms goes in as 1.
    if (counts.lastMillis > 0)
        count += tr(", last at %1 UTC").arg(UtcTimeText(counts.lastMillis / 1000));
    liveCount_->setText(count);
}

void StatusStrip::OnServerState() {
    const QString text = server_.StateText();
    serverState_->setText(text);
    serverState_->setVisible(!text.isEmpty());
    // A server that does not answer is shown in red while it is asked again.
    serverState_->setStyleSheet(server_.Troubled() ? kTroubled : "");
}

QString StatusStrip::LiveText() const {
    return liveState_->text() + "  " + liveCount_->text();
}

QString StatusStrip::ServerText() const {
    return serverState_->text();
}

QString StatusStrip::SubmissionText() const {
    return submission_->text();
}

}  // namespace velkor::telemetry
