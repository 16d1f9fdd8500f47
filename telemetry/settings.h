// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What velkor-telemetry remembers between runs, one getter and setter per
// setting. Each key and its default is written once, in settings.cpp; the
// values live in Qt's settings of the program (QSettings' organisation and
// application names).

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>

namespace velkor::telemetry {

class Settings {
  public:
    // The fields plotted, by CSV column name (three temperatures at first).
    QStringList PlotFields() const;
    void SetPlotFields(const QStringList& names);
    // One chart per field stacked, or one chart for all.
    bool StackedCharts() const;
    void SetStackedCharts(bool stacked);

    // The table's columns by CSV name: in the order shown, and those hidden.
    QStringList ColumnOrder() const;
    void SetColumnOrder(const QStringList& names);
    QStringList HiddenColumns() const;
    void SetHiddenColumns(const QStringList& names);
    // Back to the default order with every column shown.
    void ForgetColumnLayout();

    // The split between table and plots, as QSplitter saves it (empty: none yet).
    QByteArray TableSplit() const;
    void SetTableSplit(const QByteArray& state);

    // Captures opened lately, the latest first, as absolute paths.
    QStringList RecentCaptures() const;
    void SetRecentCaptures(const QStringList& paths);

    // File > Listen: the modem (host:port or a serial line) and the capture
    // recorded into (empty: none).
    QString ModemEndpoint() const;
    void SetModemEndpoint(const QString& endpoint);
    QString RecordPath() const;
    void SetRecordPath(const QString& path);

    // File > Open server: the address as typed, and whether to follow it.
    QString ServerAddress() const;
    void SetServerAddress(const QString& address);
    bool FollowServer() const;
    void SetFollowServer(bool follow);

  private:
    QSettings store_;
};

}  // namespace velkor::telemetry
