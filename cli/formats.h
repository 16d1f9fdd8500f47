#pragma once
// The output formats of velkor-dump behind one interface, one implementation
// each, chosen in MakeFormat.

#include <memory>

#include "arguments.h"
#include "outbuffer.h"
#include "replay.h"

namespace velkor {

enum class DumpEvent { Open, Step };

class Format {
  public:
    virtual ~Format() = default;
    // Whether the replay steps the selector through every frame after the Open.
    virtual bool StepsThroughFrames() const = 0;
    // After the Open and after each step, with the failure it reported.
    virtual void Shown(DumpEvent event, const TForm1& form, const Reported& error) = 0;
    // Once the replay is over.
    virtual void Finished(const TForm1& /*form*/) {}
};

std::unique_ptr<Format> MakeFormat(DumpFormat format, OutBuffer& out);

// Implementations (one file each).
std::unique_ptr<Format> MakeTextFormat(OutBuffer& out);
std::unique_ptr<Format> MakeCsvFormat(OutBuffer& out);
std::unique_ptr<Format> MakeJsonFormat(OutBuffer& out);

}  // namespace velkor
