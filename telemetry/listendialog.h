// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File > Listen...: where the modem is (host:port or a serial device) and the
// capture the frames are recorded into, both remembered between runs.

#include <QDialog>

class QLabel;
class QLineEdit;

namespace velkor::telemetry {

class ListenDialog : public QDialog {
    Q_OBJECT

  public:
    explicit ListenDialog(QWidget* parent = nullptr);

    QString Endpoint() const;
    QString RecordPath() const;  // empty: not recorded

    void accept() override;  // only with an endpoint that can be reached for

  private:
    QLineEdit* endpoint_;
    QLineEdit* record_;
    QLabel* problem_;
};

}  // namespace velkor::telemetry
