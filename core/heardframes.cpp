// SPDX-License-Identifier: GPL-3.0-or-later
#include "heardframes.h"

#include "kissstream.h"

namespace velkor {

// Turns the time into eight big-endian bytes, stored together with the frame.
void HeardFrames::Add(Bytes frame, std::int64_t timeMs) {
    frames_.Add(frame, StampBytes(timeMs));
}

}  // namespace velkor
