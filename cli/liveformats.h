#pragma once
// The tables velkor-dump --listen prints as frames arrive: CSV and JSON rows
// as for captures, and text rows.

#include <cstdio>
#include <memory>

#include "arguments.h"
#include "datetime.h"
#include "tableformats.h"

namespace velkor {

// Text rows: each satellite frame as --format=text prints a frame of a
// capture. A frame the window fails to decode has the failure on `errors`.
std::unique_ptr<TableFormat> MakeTextRowsFormat(OutBuffer& out, std::FILE* errors,
                                                RegionalSettings settings);

// The live table of a --format of the command line.
std::unique_ptr<TableFormat> MakeLiveTable(DumpFormat format, OutBuffer& out, std::FILE* errors);

}  // namespace velkor
