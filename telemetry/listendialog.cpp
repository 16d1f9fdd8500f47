// SPDX-License-Identifier: GPL-3.0-or-later
#include "listendialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

#include "endpoint.h"

namespace velkor::telemetry {

ListenDialog::ListenDialog(QWidget* parent)
    : QDialog(parent), endpoint_(new QLineEdit), record_(new QLineEdit), problem_(new QLabel) {
    setWindowTitle(tr("Listen to a modem"));
    const QSettings settings;
    endpoint_->setText(settings.value("live/endpoint", "localhost:8001").toString());
    endpoint_->setToolTip(
        tr("A KISS server as host:port ([::1]:8001 for IPv6; direwolf's is "
           "port 8001), or a serial TNC as /dev/ttyUSB0 or /dev/ttyUSB0:9600"));
    record_->setText(
        settings.value("live/record", QDir::home().filePath("velkor-live.kss")).toString());
    record_->setToolTip(
        tr("Every frame received is appended to this capture with its time "
           "stamp; empty: not recorded"));
    auto* browse = new QPushButton(tr("Browse..."));
    connect(browse, &QPushButton::clicked, this, [this] {
        const QString path = QFileDialog::getSaveFileName(
            this, tr("Record into"), record_->text(), tr("KISS captures (*.kss)"), nullptr,
            QFileDialog::DontConfirmOverwrite);  // recordings are appended to
        if (!path.isEmpty()) record_->setText(path);
    });
    auto* recordRow = new QHBoxLayout;
    recordRow->addWidget(record_, 1);
    recordRow->addWidget(browse);
    auto* form = new QFormLayout;
    form->addRow(tr("Modem:"), endpoint_);
    form->addRow(tr("Record into:"), recordRow);
    problem_->setStyleSheet("color: #b00000");
    problem_->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Listen"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(problem_);
    layout->addWidget(buttons);
    setMinimumWidth(480);
}

QString ListenDialog::Endpoint() const {
    return endpoint_->text().trimmed();
}

QString ListenDialog::RecordPath() const {
    return record_->text().trimmed();
}

void ListenDialog::accept() {
    try {
        ParseEndpoint(Endpoint().toStdString());
    } catch (const EndpointError& error) {
        problem_->setText(QString::fromStdString(error.what()));
        problem_->show();
        return;
    }
    QSettings settings;
    settings.setValue("live/endpoint", Endpoint());
    settings.setValue("live/record", RecordPath());
    QDialog::accept();
}

}  // namespace velkor::telemetry
