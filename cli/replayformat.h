// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The replay of the decoder's window: what it shows after the Open and after
// each step of the frame selector, one implementation per format (text,
// JSON of its controls).

#include <memory>

#include "outbuffer.h"
#include "replay.h"

namespace velkor {

enum class DumpEvent { Open, Step };

class ReplayFormat {
  public:
    virtual ~ReplayFormat() = default;
    // After the Open and after each step, with the failure it reported.
    virtual void Shown(DumpEvent event, const TForm1& form, const Reported& error) = 0;
};

// Implementations (one file each: replaytext.cpp, replayjson.cpp).
std::unique_ptr<ReplayFormat> MakeReplayText(OutBuffer& out);
std::unique_ptr<ReplayFormat> MakeReplayJson(OutBuffer& out);

}  // namespace velkor
