// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings.h"

#include <QDir>

namespace velkor::telemetry {

namespace {

// Reads and writes the user's choices in a QSettings store, each under one key that its getter and
// setter share. Nothing is cached: a setter writes straight to the store and a getter asks it
// again, so a getter returns the value last set. A default given to a getter counts only while its
// key is absent. Changing a key here loses what was saved under the old one.
constexpr auto kPlotFields = "plot/fields";
constexpr auto kStackedCharts = "plot/stacked";
constexpr auto kColumnOrder = "table/order";
constexpr auto kHiddenColumns = "table/hidden";
constexpr auto kTableSplit = "window/splitter";
constexpr auto kRecentCaptures = "recent";
constexpr auto kModemEndpoint = "live/endpoint";
constexpr auto kRecordPath = "live/record";
constexpr auto kServerAddress = "server/url";
constexpr auto kFollowServer = "server/follow";

}  // namespace

QStringList Settings::PlotFields() const {
    static const QStringList kDefault = {"obc_temp_c", "battery_temp_c", "external_temp_c"};
    // QSettings' INI format gives a list of one entry back as a plain string; toStringList makes a
    // list of it again.
    return store_.value(kPlotFields, kDefault).toStringList();
}

void Settings::SetPlotFields(const QStringList& names) {
    store_.setValue(kPlotFields, names);
}

bool Settings::StackedCharts() const {
    // Stored as text in an INI file, where toBool reads "false", "0" and an empty string as false.
    return store_.value(kStackedCharts, false).toBool();
}

void Settings::SetStackedCharts(bool stacked) {
    store_.setValue(kStackedCharts, stacked);
}

QStringList Settings::ColumnOrder() const {
    return store_.value(kColumnOrder).toStringList();
}

void Settings::SetColumnOrder(const QStringList& names) {
    store_.setValue(kColumnOrder, names);
}

QStringList Settings::HiddenColumns() const {
    return store_.value(kHiddenColumns).toStringList();
}

void Settings::SetHiddenColumns(const QStringList& names) {
    store_.setValue(kHiddenColumns, names);
}

void Settings::ForgetColumnLayout() {
    // Removed, not set empty: both getters have no default and then return an empty list.
    store_.remove(kColumnOrder);
    store_.remove(kHiddenColumns);
}

QByteArray Settings::TableSplit() const {
    return store_.value(kTableSplit).toByteArray();
}

void Settings::SetTableSplit(const QByteArray& state) {
    store_.setValue(kTableSplit, state);
}

QStringList Settings::RecentCaptures() const {
    return store_.value(kRecentCaptures).toStringList();
}

void Settings::SetRecentCaptures(const QStringList& paths) {
    store_.setValue(kRecentCaptures, paths);
}

QString Settings::ModemEndpoint() const {
    return store_.value(kModemEndpoint, "localhost:8001").toString();
}

void Settings::SetModemEndpoint(const QString& endpoint) {
    store_.setValue(kModemEndpoint, endpoint);
}

QString Settings::RecordPath() const {
    // A path stored empty comes back empty, so recording into no file is remembered; the file in
    // the home directory stands only until a path is set.
    return store_.value(kRecordPath, QDir::home().filePath("velkor-live.kss")).toString();
}

void Settings::SetRecordPath(const QString& path) {
    store_.setValue(kRecordPath, path);
}

QString Settings::ServerAddress() const {
    return store_.value(kServerAddress, "http://127.0.0.1:8073/").toString();
}

void Settings::SetServerAddress(const QString& address) {
    store_.setValue(kServerAddress, address);
}

bool Settings::FollowServer() const {
    return store_.value(kFollowServer, true).toBool();
}

void Settings::SetFollowServer(bool follow) {
    store_.setValue(kFollowServer, follow);
}

}  // namespace velkor::telemetry
