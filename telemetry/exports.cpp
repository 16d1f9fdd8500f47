// SPDX-License-Identifier: GPL-3.0-or-later
#include "exports.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QTableView>
#include <algorithm>
#include <functional>
#include <memory>

#include "failure.h"
#include "mergepipeline.h"
#include "outbuffer.h"
#include "plotarea.h"
#include "tableformat.h"

namespace velkor::telemetry {

namespace {

// The rows of `table` as velkor-dump's CSV, into `out`; all when `rows` is null.
void WriteCsv(OutBuffer& out, const TelemetryTable& table, const std::vector<std::size_t>* rows) {
    const auto csv = MakeTableFormat(RowFormat::Csv, out);
    csv->Begin(table.Columns());
    if (rows == nullptr) {
        for (std::size_t row = 0; row < table.RowCount(); ++row) csv->Row(table.Row(row));
    } else {
        for (const std::size_t row : *rows) csv->Row(table.Row(row));
    }
    csv->End();
    out.Flush();
}

// Writes `path` through `write`, which throws a Failure saying why a write
// failed (the system's reason, "No space left on device") or returns false
// when it has nothing to write. A file is replaced
// only once written whole; a device or a pipe is written as it is, never
// replaced. Empty when written, else the reason.
QString WriteFile(const QString& path, const std::function<bool(QFileDevice&)>& write) {
    const QFileInfo target(path);
    std::unique_ptr<QFileDevice> file;
    if (target.exists() && !target.isFile() && !target.isDir()) {
        file = std::make_unique<QFile>(path);
    } else {
        file = std::make_unique<QSaveFile>(path);
    }
    if (!file->open(QIODevice::WriteOnly)) return file->errorString();
    auto* save = dynamic_cast<QSaveFile*>(file.get());
    QString problem;
    try {
        if (!write(*file)) problem = QObject::tr("nothing to write");
    } catch (const Failure& failure) {
        problem = QString::fromStdString(failure.what());
    }
    file->flush();
    // A write that failed on the way (the PNG and SVG writers do not say
    // so) leaves its reason with the file.
    if (file->error() != QFileDevice::NoError) problem = file->errorString();
    if (!problem.isEmpty()) {
        if (save != nullptr) save->cancelWriting();
        return problem;
    }
    if (save != nullptr && !save->commit()) return save->errorString();
    return {};
}

}  // namespace

Exports::Exports(QWidget& window, const MergePipeline& pipeline, const TelemetryModel& model,
                 const QTableView& view, PlotArea& plots)
    : QObject(&window),
      window_(window),
      pipeline_(pipeline),
      model_(model),
      view_(view),
      plots_(plots) {}

bool Exports::ExportCsv(const QString& path) {
    const TelemetryTable* table = pipeline_.Table();
    if (table == nullptr) return Written(path, tr("no capture is loaded"));
    return Written(path, WriteFile(path, [table](QFileDevice& file) {
                       OutBuffer out([&file](std::string_view text) {
                           const auto size = static_cast<qint64>(text.size());
                           if (file.write(text.data(), size) != size) {
                               throw Failure(file.errorString().toStdString());
                           }
                       });
                       WriteCsv(out, *table, nullptr);
                       return true;
                   }));
}

bool Exports::ExportPlot(const QString& path, bool svg) {
    return Written(path, WriteFile(path, [this, svg](QFileDevice& file) {
                       return svg ? plots_.WriteSvg(file) : plots_.WritePng(file);
                   }));
}

bool Exports::Written(const QString& path, const QString& problem) {
    if (problem.isEmpty()) return true;
    emit Problem(tr("%1: %2.").arg(QFileInfo(path).fileName(), problem));
    return false;
}

QString Exports::SelectionAsCsv() const {
    const TelemetryTable* table = pipeline_.Table();
    if (table == nullptr) return {};
    std::vector<int> viewRows;
    for (const QModelIndex& index : view_.selectionModel()->selectedRows()) {
        viewRows.push_back(index.row());
    }
    if (viewRows.empty()) return {};
    std::ranges::sort(viewRows);
    std::vector<std::size_t> rows;
    for (const int viewRow : viewRows) rows.push_back(model_.TableRow(viewRow));
    std::string text;
    OutBuffer out([&text](std::string_view part) { text.append(part); });
    WriteCsv(out, *table, &rows);
    return QString::fromStdString(text);
}

void Exports::CopySelection() const {
    QApplication::clipboard()->setText(SelectionAsCsv());
}

void Exports::ChooseCsvExport() {
    const QString path = QFileDialog::getSaveFileName(&window_, tr("Export CSV"), "telemetry.csv",
                                                      tr("CSV (*.csv)"));
    if (!path.isEmpty()) ExportCsv(path);
}

void Exports::ChoosePlotExport(bool svg) {
    const QString path = QFileDialog::getSaveFileName(
        &window_, svg ? tr("Export plot as SVG") : tr("Export plot as PNG"),
        svg ? "telemetry.svg" : "telemetry.png", svg ? tr("SVG (*.svg)") : tr("PNG (*.png)"));
    if (!path.isEmpty()) ExportPlot(path, svg);
}

}  // namespace velkor::telemetry
