// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reading velkor-dump's CSV back into cells.

#include <string>
#include <utility>
#include <vector>

namespace velkor::test {

using Row = std::vector<std::string>;

// RFC 4180 rows; line ends outside quotes end a row.
inline std::vector<Row> ParseCsv(const std::string& text) {
    std::vector<Row> rows;
    Row row;
    std::string cell;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            // Inside quotes, a doubled quote stands for one: "a""b" gives a"b. The second is
            // skipped here, or it would be read as the closing quote.
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',' || c == '\n') {
            row.push_back(std::move(cell));
            // A moved-from string has an unspecified value, so it is emptied before the next cell.
            cell.clear();
            // Hands over the finished row and leaves an empty one.
            if (c == '\n') rows.push_back(std::exchange(row, {}));
        } else {
            cell += c;
        }
    }
    return rows;
}

}  // namespace velkor::test
