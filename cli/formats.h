#pragma once
// The outputs of velkor-dump, of two kinds, each behind its own small
// interface, one implementation per format, chosen in MakeOutput:
//  - a replay of the decoder's window: what it shows after the Open and after
//    each step of the frame selector (text, JSON of its controls);
//  - a table of frames (tableformats.h): one row per satellite frame.

#include <memory>
#include <variant>

#include "arguments.h"
#include "outbuffer.h"
#include "replay.h"
#include "tableformats.h"

namespace velkor {

enum class DumpEvent { Open, Step };

class ReplayFormat {
  public:
    virtual ~ReplayFormat() = default;
    // After the Open and after each step, with the failure it reported.
    virtual void Shown(DumpEvent event, const TForm1& form, const Reported& error) = 0;
};

using Output = std::variant<std::unique_ptr<ReplayFormat>, std::unique_ptr<TableFormat>>;

// The one place where a format of the command line becomes an output.
Output MakeOutput(DumpFormat format, OutBuffer& out);

// Implementations (one file each).
std::unique_ptr<ReplayFormat> MakeTextFormat(OutBuffer& out);
std::unique_ptr<ReplayFormat> MakeJsonFormat(OutBuffer& out);

}  // namespace velkor
