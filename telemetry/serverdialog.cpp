// SPDX-License-Identifier: GPL-3.0-or-later
#include "serverdialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

#include "formdialog.h"
#include "serverreader.h"
#include "settings.h"

namespace velkor::telemetry {

// Lets the user name a server and choose following, starting from what Settings holds. The typed
// text becomes a URL only in accept(), which checks it through ServerUrl. Url() therefore returns
// an empty URL until an accept succeeds.
ServerDialog::ServerDialog(QWidget* parent)
    : QDialog(parent),
      address_(new QLineEdit),
      follow_(new QCheckBox(tr("Follow: show new frames as the server gets them"))),
      problem_(new QLabel) {
    setWindowTitle(tr("Open server"));
    const Settings settings;
    address_->setText(settings.ServerAddress());
    address_->setToolTip(
        tr("The address of a velkor-server, as its dashboard is opened "
           "(http://127.0.0.1:8073/ when it runs on this computer)"));
    follow_->setChecked(settings.FollowServer());
    auto* form = new QFormLayout;
    form->addRow(tr("Server:"), address_);
    form->addRow(QString(), follow_);
    LayOutFormDialog(*this, form, {}, problem_, QDialogButtonBox::Ok, tr("Open"));
    setMinimumWidth(480);
}

bool ServerDialog::Follow() const {
    return follow_->isChecked();
}

void ServerDialog::accept() {
    QString problem;
    const auto url = ServerUrl(address_->text(), &problem);
    if (!url) {
        // Returning before QDialog::accept() keeps the dialog open with the typed text, and leaves
        // url_ and the settings as they were.
        ShowProblem(problem_, problem);
        return;
    }
    url_ = *url;
    Settings settings;
    // The trimmed text is remembered rather than url_, so the next dialog shows the address as it
    // was typed.
    settings.SetServerAddress(address_->text().trimmed());
    settings.SetFollowServer(Follow());
    QDialog::accept();
}

}  // namespace velkor::telemetry
