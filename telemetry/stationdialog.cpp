// SPDX-License-Identifier: GPL-3.0-or-later
#include "stationdialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <charconv>

#include "formdialog.h"
#include "sids.h"
#include "station.h"

namespace velkor::telemetry {

namespace {

// to_chars writes the shortest digits that read back as the same number, with a point in any
// locale: 52.1 gives "52.1". That takes at most 24 characters, so the buffer suffices. It writes
// no terminating zero, hence the length.
QString DegreesText(const std::optional<double>& degrees) {
    if (!degrees) return {};
    char text[32];
    return QString::fromLatin1(text, std::to_chars(text, text + sizeof text, *degrees).ptr - text);
}

}  // namespace

StationDialog::StationDialog(std::string path, QWidget* parent)
    : QDialog(parent),
      path_(std::move(path)),
      callsign_(new QLineEdit),
      latitude_(new QLineEdit),
      longitude_(new QLineEdit),
      norad_(new QLineEdit),
      servers_(new QPlainTextEdit),
      submitWhileListening_(new QCheckBox(tr("Submit the recording while listening"))),
      problem_(new QLabel) {
    setWindowTitle(tr("Station settings"));
    callsign_->setObjectName("callsign");
    latitude_->setObjectName("latitude");
    longitude_->setObjectName("longitude");
    norad_->setObjectName("norad");
    servers_->setObjectName("servers");
    submitWhileListening_->setObjectName("submitWhileListening");
    problem_->setObjectName("problem");
    latitude_->setPlaceholderText(tr("degrees, north positive: 52.1"));
    longitude_->setPlaceholderText(tr("degrees, east positive: -4.3"));
    norad_->setPlaceholderText(tr("the satellite's NORAD catalogue number"));
    servers_->setPlaceholderText(tr("one SiDS URL a line, e.g. %1").arg(kDefaultServer));
    // Tab leaves the field, as it does in the single-line ones, instead of being typed into the
    // list.
    servers_->setTabChangesFocus(true);
    // Room for about four lines: with a line spacing of 17 pixels, 4 * 17 + 12 makes 80.
    servers_->setFixedHeight(servers_->fontMetrics().lineSpacing() * 4 + 12);
    auto* note =
        new QLabel(tr("Servers publish the callsign and location with the frames. Nothing is sent "
                      "unless \"Submit the recording while listening\" is on, and then only while "
                      "listening with a recording."));
    note->setWordWrap(true);
    auto* form = new QFormLayout;
    form->addRow(tr("Callsign:"), callsign_);
    form->addRow(tr("Latitude:"), latitude_);
    form->addRow(tr("Longitude:"), longitude_);
    form->addRow(tr("NORAD number:"), norad_);
    form->addRow(tr("Servers:"), servers_);
    form->addRow(QString(), submitWhileListening_);
    LayOutFormDialog(*this, form, {note}, problem_, QDialogButtonBox::Save);
    setMinimumWidth(520);
    // Last, as it fills the fields and may show a problem in the label laid out above.
    Load();
}

void StationDialog::Load() {
    Station station;
    try {
        // When this throws, `station` keeps its initial values. The dialog then still opens, with
        // those in the fields and the reason shown below them.
        station = ReadStation(path_);
    } catch (const StationError& error) {
        ShowProblem(problem_, QString::fromStdString(error.what()));
    }
    callsign_->setText(QString::fromStdString(station.callsign));
    latitude_->setText(DegreesText(station.latitude));
    longitude_->setText(DegreesText(station.longitude));
    norad_->setText(station.norad ? QString::number(*station.norad) : QString());
    QStringList servers;
    for (const std::string& server : station.servers) servers << QString::fromStdString(server);
    servers_->setPlainText(servers.join('\n'));
    submitWhileListening_->setChecked(station.submitWhileListening);
}

// Checks every field before giving up, so that one message names all that is wrong, as in "Not
// saved: callsign; NORAD number." The file is written only when that list is empty.
void StationDialog::accept() {
    Station station;
    station.callsign = callsign_->text().trimmed().toStdString();
    const auto field = [](QLineEdit* edit) { return edit->text().trimmed().toStdString(); };
    QStringList wrong;
    // The ends are trimmed already, so this finds blanks inside the callsign: "AB CD" is refused.
    // An empty callsign passes here.
    if (station.callsign.find_first_of(" \t") != std::string::npos) wrong << tr("callsign");
    // An empty field leaves the latitude unset, which is allowed. Otherwise the parsed value is
    // stored and tested in one step; the test is whether there is a value, so 0 degrees passes.
    if (!field(latitude_).empty() && !(station.latitude = ParseLatitude(field(latitude_)))) {
        wrong << tr("latitude (-90 to 90)");
    }
    if (!field(longitude_).empty() && !(station.longitude = ParseLongitude(field(longitude_)))) {
        wrong << tr("longitude (-180 to 180)");
    }
    if (!field(norad_).empty() && !(station.norad = ParseNorad(field(norad_)))) {
        wrong << tr("NORAD number");
    }
    // Empty lines are skipped by the split, lines of blanks only by the test after trimming. A
    // refused address is added to the station too, but its entry in `wrong` keeps the station from
    // being written.
    for (const QString& line : servers_->toPlainText().split('\n', Qt::SkipEmptyParts)) {
        const std::string url = line.trimmed().toStdString();
        if (url.empty()) continue;
        if (!IsServerUrl(url)) wrong << tr("server %1 (http:// or https://)").arg(line.trimmed());
        station.servers.push_back(url);
    }
    station.submitWhileListening = submitWhileListening_->isChecked();
    // Comes after the fields are read, as it judges the station filled from them. What is missing
    // matters only when submitting is on; without it, an incomplete station can be saved.
    if (station.submitWhileListening && !MissingForSubmission(station).empty()) {
        QStringList missing;
        for (const std::string& what : MissingForSubmission(station)) {
            missing << QString::fromStdString(what);
        }
        wrong << tr("submitting needs the %1").arg(missing.join(", "));
    }
    if (!wrong.isEmpty()) return ShowProblem(problem_, tr("Not saved: %1.").arg(wrong.join("; ")));
    try {
        WriteStation(path_, station);
    } catch (const StationError& error) {
        // Returns without closing, so what was typed is still there for another try.
        return ShowProblem(problem_, QString::fromStdString(error.what()));
    }
    // Closes the dialog as accepted, which is reached only after the file was written.
    QDialog::accept();
}

}  // namespace velkor::telemetry
