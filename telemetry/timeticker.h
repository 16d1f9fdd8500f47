// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Ticks of a time axis in UTC (keys in seconds since 1970) on round times: a
// step of milliseconds, seconds, minutes, hours, days, months or years, as the
// range needs, each tick a whole multiple of its step (minutes on the minute,
// days at midnight, months on the first). A label shows the date where the
// range starts and wherever a tick falls on another day than the one before.

#include <qcustomplot.h>

namespace velkor::telemetry {

class TimeTicker : public QCPAxisTicker {
  public:
    TimeTicker() { setTickCount(6); }

  protected:
    double getTickStep(const QCPRange& range) override;
    int getSubTickCount(double tickStep) override;
    QVector<double> createTickVector(double tickStep, const QCPRange& range) override;
    QVector<QString> createLabelVector(const QVector<double>& ticks, const QLocale& locale,
                                       QChar formatChar, int precision) override;

  private:
    // Steps of a month or more are counted in months; shorter ones in seconds.
    double seconds_ = 1;
    int months_ = 0;
};

}  // namespace velkor::telemetry
