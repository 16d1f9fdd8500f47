// SPDX-License-Identifier: GPL-3.0-or-later
// What the telemetry window remembers: each setting under the key earlier
// versions wrote it to, so that an update keeps a user's choices, and the
// defaults of a first run.

#include "settings.h"

// Checks stored choices from two sides, through Settings and through a bare QSettings on the same
// key. A table-driven test carries a key, a value, a setter and a getter per row, and one body
// runs them all. Two more tests cover an empty store and the removal of the column layout. The
// tests share the one persistent store, so it is cleared before each of them. The two declarations
// here let std::function travel as test data; they stand at global scope, hence the full names.
Q_DECLARE_METATYPE(std::function<void(velkor::telemetry::Settings&, const QVariant&)>)
Q_DECLARE_METATYPE(std::function<QVariant(const velkor::telemetry::Settings&)>)

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <functional>

namespace velkor::test {

using telemetry::Settings;

class SettingsTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs once, before the first test, so QStandardPaths gives its test locations from the start.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // Qt Test calls this before each test function and each data row, so a value left by one row
    // cannot make another pass, and the defaults are read from an empty store.
    void init() { QSettings().clear(); }

    void EachSettingIsKeptUnderItsKey_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<std::function<void(Settings&, const QVariant&)>>("set");
        QTest::addColumn<std::function<QVariant(const Settings&)>>("get");
        const QStringList names = {"a", "b"};
        // The setter and getter are auto because each lambda has a type of its own. They are
        // converted to std::function here, since a value streamed into a row must have exactly the
        // type its column was declared with.
        const auto row = [](const char* name, const char* key, QVariant value, auto set, auto get) {
            QTest::newRow(name) << QString(key) << value
                                << std::function<void(Settings&, const QVariant&)>(set)
                                << std::function<QVariant(const Settings&)>(get);
        };
        row(
            "plot fields", "plot/fields", names,
            [](Settings& s, const QVariant& v) { s.SetPlotFields(v.toStringList()); },
            [](const Settings& s) { return QVariant(s.PlotFields()); });
        // The value is the opposite of the default, false, so a getter that ignored the store
        // would fail.
        row(
            "stacked charts", "plot/stacked", true,
            [](Settings& s, const QVariant& v) { s.SetStackedCharts(v.toBool()); },
            [](const Settings& s) { return QVariant(s.StackedCharts()); });
        row(
            "column order", "table/order", names,
            [](Settings& s, const QVariant& v) { s.SetColumnOrder(v.toStringList()); },
            [](const Settings& s) { return QVariant(s.ColumnOrder()); });
        row(
            "hidden columns", "table/hidden", names,
            [](Settings& s, const QVariant& v) { s.SetHiddenColumns(v.toStringList()); },
            [](const Settings& s) { return QVariant(s.HiddenColumns()); });
        // The length is given and the bytes are not printable, so the row shows that binary data
        // survives storage.
        row(
            "table split", "window/splitter", QByteArray("\x01\x02", 2),
            [](Settings& s, const QVariant& v) { s.SetTableSplit(v.toByteArray()); },
            [](const Settings& s) { return QVariant(s.TableSplit()); });
        row(
            "recent captures", "recent", names,
            [](Settings& s, const QVariant& v) { s.SetRecentCaptures(v.toStringList()); },
            [](const Settings& s) { return QVariant(s.RecentCaptures()); });
        row(
            "modem", "live/endpoint", "/dev/ttyUSB0:9600",
            [](Settings& s, const QVariant& v) { s.SetModemEndpoint(v.toString()); },
            [](const Settings& s) { return QVariant(s.ModemEndpoint()); });
        row(
            "record path", "live/record", "/tmp/x.kss",
            [](Settings& s, const QVariant& v) { s.SetRecordPath(v.toString()); },
            [](const Settings& s) { return QVariant(s.RecordPath()); });
        row(
            "server address", "server/url", "http://example.org:8073/",
            [](Settings& s, const QVariant& v) { s.SetServerAddress(v.toString()); },
            [](const Settings& s) { return QVariant(s.ServerAddress()); });
        // Here false is the telling value, because following is on by default.
        row(
            "follow server", "server/follow", false,
            [](Settings& s, const QVariant& v) { s.SetFollowServer(v.toBool()); },
            [](const Settings& s) { return QVariant(s.FollowServer()); });
    }

    void EachSettingIsKeptUnderItsKey() {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        using Setter = std::function<void(Settings&, const QVariant&)>;
        using Getter = std::function<QVariant(const Settings&)>;
        // The fetched type has to match the column's type; the aliases name the same std::function
        // types.
        QFETCH(Setter, set);
        QFETCH(Getter, get);
        {
            // The block ends the Settings object before the key is read, so the check sees what
            // outlives it.
            Settings settings;
            set(settings, value);
        }
        QVariant stored = QSettings().value(key);
        // A text-based settings format can give back a bool as the string "true", so the stored
        // value is converted to the expected type before comparing.
        QVERIFY(stored.convert(value.metaType()));
        QCOMPARE(stored, value);
        // Written by an earlier version, read by this one.
        QSettings().setValue(key, value);
        // A new Settings object reads the key, so the value must come from the store and not from
        // the object that set it.
        QCOMPARE(get(Settings()), value);
    }

    // Relies on init() having emptied the store: what the getters return here is their fallback
    // for a key that is absent.
    void AFirstRunHasTheDefaults() {
        const Settings settings;
        QCOMPARE(settings.PlotFields(),
                 QStringList({"obc_temp_c", "battery_temp_c", "external_temp_c"}));
        QCOMPARE(settings.StackedCharts(), false);
        QVERIFY(settings.ColumnOrder().isEmpty());
        QVERIFY(settings.HiddenColumns().isEmpty());
        QVERIFY(settings.TableSplit().isEmpty());
        QVERIFY(settings.RecentCaptures().isEmpty());
        QCOMPARE(settings.ModemEndpoint(), QString("localhost:8001"));
        QCOMPARE(settings.RecordPath(), QDir::home().filePath("velkor-live.kss"));
        QCOMPARE(settings.ServerAddress(), QString("http://127.0.0.1:8073/"));
        QCOMPARE(settings.FollowServer(), true);
    }

    void ForgettingTheColumnLayoutLeavesTheRest() {
        {
            Settings settings;
            settings.SetColumnOrder({"frame"});
            settings.SetHiddenColumns({"frame_hex"});
            settings.SetPlotFields({"obc_temp_c"});
            settings.ForgetColumnLayout();
        }
        // The keys themselves must be gone, not just hold empty lists.
        QVERIFY(!QSettings().contains("table/order"));
        QVERIFY(!QSettings().contains("table/hidden"));
        // A plot choice set beside the layout must survive, so forgetting cannot be done by
        // clearing the whole store.
        QCOMPARE(Settings().PlotFields(), QStringList({"obc_temp_c"}));
    }
};

}  // namespace velkor::test

QTEST_MAIN(velkor::test::SettingsTest)
#include "settings_test.moc"
