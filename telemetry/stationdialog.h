// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File > Station settings: the station as the servers it shares frames with
// know it, kept in station.conf, which velkor-dump --submit reads too.

#include <QDialog>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace velkor::telemetry {

class StationDialog : public QDialog {
    Q_OBJECT

  public:
    // Shows the station in `path` (station.conf).
    explicit StationDialog(std::string path, QWidget* parent = nullptr);

    // Writes the station to its file; stays open, saying why, while a value
    // is not one or the file cannot be written.
    void accept() override;

  private:
    void Load();

    std::string path_;
    QLineEdit* callsign_;
    QLineEdit* latitude_;
    QLineEdit* longitude_;
    QLineEdit* norad_;
    QPlainTextEdit* servers_;
    QCheckBox* submitWhileListening_;
    QLabel* problem_;
};

}  // namespace velkor::telemetry
