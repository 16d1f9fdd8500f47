// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text rows, the table velkor-dump --listen --format=text prints as frames
// arrive: each satellite frame as the text replay prints a frame of a
// capture, the labels the window shows when the frame is chosen.

#include <cstdio>
#include <memory>

#include "datetime.h"
#include "tableformat.h"

namespace velkor {

// A frame the window fails to decode has the failure on `errors`.
std::unique_ptr<TableFormat> MakeTextRowsTable(OutBuffer& out, std::FILE* errors,
                                               RegionalSettings settings);

}  // namespace velkor
