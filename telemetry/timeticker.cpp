// SPDX-License-Identifier: GPL-3.0-or-later
#include "timeticker.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace velkor::telemetry {

namespace {

constexpr double kDay = 86400;
// An average month, to weigh a step of months against one of seconds.
constexpr double kMonth = 365.25 * kDay / 12;

// Steps shorter than a month, in seconds: each divides the next larger unit.
constexpr double kSteps[] = {0.001, 0.002, 0.005, 0.01,  0.02,  0.05,  0.1,  0.2,     0.5, 1,
                             2,     5,     10,    15,    30,    60,    120,  300,     600, 900,
                             1800,  3600,  7200,  10800, 21600, 43200, kDay, 2 * kDay};
constexpr int kMonthSteps[] = {1, 2, 3, 6, 12, 24, 60, 120, 240, 600, 1200};

QDateTime Utc(double key) {
    return QDateTime::fromMSecsSinceEpoch(std::llround(key * 1000), Qt::UTC);
}

double KeyOf(const QDateTime& time) {
    return static_cast<double>(time.toMSecsSinceEpoch()) / 1000;
}

}  // namespace

double TimeTicker::getTickStep(const QCPRange& range) {
    const double wanted = range.size() / std::max(1, tickCount());
    months_ = 0;
    for (const double step : kSteps) {
        if (step >= wanted * 0.75) return seconds_ = step;
    }
    // Weeks do not divide months: past two days the steps are months.
    months_ = kMonthSteps[std::size(kMonthSteps) - 1];
    for (const int months : kMonthSteps) {
        if (months * kMonth >= wanted * 0.75) {
            months_ = months;
            break;
        }
    }
    return seconds_ = months_ * kMonth;
}

int TimeTicker::getSubTickCount(double) {
    return 0;
}

QVector<double> TimeTicker::createTickVector(double tickStep, const QCPRange& range) {
    QVector<double> ticks;
    if (months_ == 0) {
        // Multiples of the step since 1970: whole seconds, minutes, hours,
        // days at midnight UTC.
        const double first = std::floor(range.lower / tickStep);
        const double last = std::ceil(range.upper / tickStep);
        for (double n = first; n <= last && ticks.size() < 1000; ++n) {
            // Rounded to the millisecond, so that 0.1 s steps are not 0.30000000004.
            ticks.append(std::round(n * tickStep * 1000) / 1000);
        }
        return ticks;
    }
    // The first of a month whose number since year 0 is a multiple of the step.
    const QDate start = Utc(range.lower).date();
    int index = start.year() * 12 + start.month() - 1;
    index -= ((index % months_) + months_) % months_;
    for (; ticks.size() < 1000; index += months_) {
        const double key = KeyOf(QDateTime(QDate(index / 12, index % 12 + 1, 1), {}, Qt::UTC));
        ticks.append(key);
        if (key > range.upper) break;
    }
    return ticks;
}

QVector<QString> TimeTicker::createLabelVector(const QVector<double>& ticks, const QLocale&, QChar,
                                               int) {
    QVector<QString> labels;
    labels.reserve(ticks.size());
    if (months_ >= 12) {
        for (const double tick : ticks) labels.append(Utc(tick).toString("yyyy"));
        return labels;
    }
    if (months_ > 0) {
        for (const double tick : ticks) labels.append(Utc(tick).toString("yyyy-MM"));
        return labels;
    }
    if (seconds_ >= kDay) {
        for (const double tick : ticks) labels.append(Utc(tick).toString("yyyy-MM-dd"));
        return labels;
    }
    const QString time = seconds_ < 1 ? "HH:mm:ss.zzz" : seconds_ < 60 ? "HH:mm:ss" : "HH:mm";
    QDate shown;
    for (const double tick : ticks) {
        const QDateTime at = Utc(tick);
        QString label = at.toString(time);
        // The date under the first tick and under the first of each new day.
        if (at.date() != shown) label += "\n" + at.toString("yyyy-MM-dd");
        shown = at.date();
        labels.append(label);
    }
    return labels;
}

}  // namespace velkor::telemetry
