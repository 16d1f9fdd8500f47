// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What GoogleTest's SCOPED_TRACE does, for a Qt Test loop over cases or steps
// that cannot be data rows (they share a window, or one step leads to the
// next): a failing QCOMPARE or QVERIFY returns from the test function, and on
// the way out the RowName of the row it was in says which row that was.

#include <QDebug>
#include <QString>
#include <QTest>
#include <utility>

namespace velkor::test {

class RowName {
  public:
    explicit RowName(QString name)
        : name_(std::move(name)), failedBefore_(QTest::currentTestFailed()) {}
    ~RowName() {
        if (QTest::currentTestFailed() && !failedBefore_)
            qWarning().noquote() << "the failure above is in row:" << name_;
    }
    RowName(const RowName&) = delete;
    RowName& operator=(const RowName&) = delete;

  private:
    QString name_;
    bool failedBefore_;
};

}  // namespace velkor::test
