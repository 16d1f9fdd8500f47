// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File > Open server...: the address of a velkor-server and whether to follow
// it, both remembered between runs.

#include <QDialog>
#include <QUrl>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace velkor::telemetry {

class ServerDialog : public QDialog {
    Q_OBJECT

  public:
    explicit ServerDialog(QWidget* parent = nullptr);

    QUrl Url() const { return url_; }
    bool Follow() const;

    void accept() override;  // only with an address a server can have

  private:
    QLineEdit* address_;
    QCheckBox* follow_;
    QLabel* problem_;
    QUrl url_;
};

}  // namespace velkor::telemetry
