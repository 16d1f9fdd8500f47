// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The outputs of velkor-dump, of two kinds, chosen here from --format:
//  - a replay of the decoder's window (replayformat.h);
//  - a table of frames (tableformat.h): one row per satellite frame, of the
//    captures or, with --listen, as frames arrive (textrows.h adds text rows).

#include <cstdio>
#include <memory>
#include <variant>

#include "arguments.h"
#include "outbuffer.h"
#include "replayformat.h"
#include "tableformat.h"

namespace velkor {

using Output = std::variant<std::unique_ptr<ReplayFormat>, std::unique_ptr<TableFormat>>;

// The output of a --format for captures.
Output MakeOutput(DumpFormat format, OutBuffer& out);

// The live table of a --format; failures of the text rows go to `errors`.
std::unique_ptr<TableFormat> MakeLiveTable(DumpFormat format, OutBuffer& out, std::FILE* errors);

}  // namespace velkor
