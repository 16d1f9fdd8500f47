// SPDX-License-Identifier: GPL-3.0-or-later
#include "exports.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QTableView>
#include <algorithm>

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

}  // namespace

Exports::Exports(QWidget& window, const MergePipeline& pipeline, const TelemetryModel& model,
                 const QTableView& view, PlotArea& plots)
    : QObject(&window),
      window_(window),
      pipeline_(pipeline),
      model_(model),
      view_(view),
      plots_(plots) {}

bool Exports::ExportCsv(const QString& path) const {
    const TelemetryTable* table = pipeline_.Table();
    if (table == nullptr) return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    try {
        OutBuffer out(file.handle());
        WriteCsv(out, *table, nullptr);
    } catch (const std::exception&) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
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
    if (path.isEmpty()) return;
    if (!ExportCsv(path))
        emit Problem(tr("%1: could not be written.").arg(QFileInfo(path).fileName()));
}

void Exports::ChoosePlotExport(bool svg) {
    const QString path = QFileDialog::getSaveFileName(
        &window_, svg ? tr("Export plot as SVG") : tr("Export plot as PNG"),
        svg ? "telemetry.svg" : "telemetry.png", svg ? tr("SVG (*.svg)") : tr("PNG (*.png)"));
    if (path.isEmpty()) return;
    const bool written = svg ? plots_.ExportSvg(path) : plots_.ExportPng(path);
    if (!written) emit Problem(tr("%1: could not be written.").arg(QFileInfo(path).fileName()));
}

}  // namespace velkor::telemetry
