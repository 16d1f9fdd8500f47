// SPDX-License-Identifier: GPL-3.0-or-later
#include "text.h"

#include "cp1252.h"

namespace velkor::qt {

// Converts to UTF-8 first because fromStdString reads its input as UTF-8.
QString WindowText(const std::string& text) {
    return QString::fromStdString(DisplayTextToUtf8(text));
}

}  // namespace velkor::qt
