// SPDX-License-Identifier: GPL-3.0-or-later
#include "listendialog.h"

#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "endpoint.h"
#include "formdialog.h"
#include "settings.h"

namespace velkor::telemetry {

// Asks for a modem and a recording path, starting from the values kept in Settings. The Ok button
// leads to accept(), which checks the endpoint and stores both values only when it parses, so a
// rejected or cancelled dialog leaves the settings as they were.
ListenDialog::ListenDialog(QWidget* parent)
    : QDialog(parent), endpoint_(new QLineEdit), record_(new QLineEdit), problem_(new QLabel) {
    setWindowTitle(tr("Listen to a modem"));
    const Settings settings;
    endpoint_->setText(settings.ModemEndpoint());
    endpoint_->setToolTip(
        tr("A KISS server as host:port ([::1]:8001 for IPv6; direwolf's is "
           "port 8001), or a serial TNC as /dev/ttyUSB0 or /dev/ttyUSB0:9600"));
    record_->setText(settings.RecordPath());
    record_->setToolTip(
        tr("Every frame received is appended to this capture with its time "
           "stamp; empty: not recorded"));
    auto* browse = new QPushButton(tr("Browse..."));
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(
            this, tr("Record into"), record_->text(), tr("KISS captures (*.kss)"), nullptr,
            QFileDialog::DontConfirmOverwrite);  // recordings are appended to
        // The file dialog returns an empty path when cancelled, and the path typed before then
        // stays.
        if (!path.isEmpty()) record_->setText(path);
    });
    auto* recordRow = new QHBoxLayout;
    recordRow->addWidget(record_, 1);
    recordRow->addWidget(browse);
    auto* form = new QFormLayout;
    form->addRow(tr("Modem:"), endpoint_);
    form->addRow(tr("Record into:"), recordRow);
    LayOutFormDialog(*this, form, {}, problem_, QDialogButtonBox::Ok, tr("Listen"));
    setMinimumWidth(480);
}

QString ListenDialog::Endpoint() const {
    return endpoint_->text().trimmed();
}

QString ListenDialog::RecordPath() const {
    return record_->text().trimmed();
}

void ListenDialog::accept() {
    // Only the form of the text is checked: the parsed endpoint is dropped, and LiveWorker::Listen
    // parses the text again. On an error the return skips QDialog::accept(), so the dialog stays
    // open for a correction.
    try {
        ParseEndpoint(Endpoint().toStdString());
    } catch (const EndpointError& error) {
        ShowProblem(problem_, QString::fromStdString(error.what()));
        return;
    }
    Settings settings;
    settings.SetModemEndpoint(Endpoint());
    // An empty path is passed on too, since it stands for not recording.
    settings.SetRecordPath(RecordPath());
    QDialog::accept();
}

}  // namespace velkor::telemetry
