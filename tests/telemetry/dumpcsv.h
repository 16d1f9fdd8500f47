// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// velkor-dump's CSV of captures, which the telemetry window's table and
// export must equal.

#include <QProcess>
#include <QStringList>

namespace velkor::test {

inline QByteArray DumpCsv(const QStringList& captures) {
    QProcess dump;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("LC_ALL", "C");
    dump.setProcessEnvironment(environment);
    dump.start(VELKOR_DUMP_PATH, QStringList{"--format=csv"} + captures);
    dump.waitForFinished(30000);
    return dump.readAllStandardOutput();
}

}  // namespace velkor::test
