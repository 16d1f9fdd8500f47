// SPDX-License-Identifier: GPL-3.0-or-later
#include "texts.h"

#include <QDateTime>

namespace velkor::telemetry {

// Formats epoch seconds and counts as display text; both functions depend on their arguments
// alone.
QString UtcTimeText(std::int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).toString("yyyy-MM-dd HH:mm:ss");
}

QString CountText(std::uint64_t count, const QString& one, const QString& many, bool bold) {
    // Only exactly 1 takes `one`; zero reads as "0 stations".
    const QString number = bold ? QString("<b>%1</b>").arg(count) : QString::number(count);
    return number + ' ' + (count == 1 ? one : many);
}

}  // namespace velkor::telemetry
