// SPDX-License-Identifier: GPL-3.0-or-later
// Live reception on arbitrary modem bytes: the deframer gives the same frames
// however the stream is split, never a frame holding 0xC0 or over its limit,
// and a recording of them reads back through the capture reader as exactly
// those frames, each behind its own time stamp.

#include <vector>

#include "capture.h"
#include "kissstream.h"
#include "recorder.h"
#include "support.h"

namespace velkor::fuzz {
namespace {

std::vector<Frame> Deframe(Bytes stream, std::size_t piece) {
    KissDeframer deframer;
    std::vector<Frame> frames;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        deframer.Feed(stream.subspan(at, std::min(piece, stream.size() - at)),
                      [&](std::uint8_t command, Bytes data) {
                          frames.push_back({command, ByteVector(data.begin(), data.end())});
                      });
    }
    deframer.EndOfStream();
    FUZZ_CHECK(deframer.Totals().frames == frames.size());
    return frames;
}

// Records the frames (as live reception does: not those of command 0x09) and
// reads the recording back.
void CheckRecording(const std::vector<Frame>& frames, std::int64_t firstMillis,
                    std::uint16_t step) {
    MemoryFile file;
    const std::string path = file.Hold({});
    std::vector<Frame> want;
    {
        CaptureRecorder recorder(path);
        std::int64_t millis = firstMillis;
        for (const Frame& frame : frames) {
            if (frame.command == kStampCommand) continue;
            recorder.Record(frame.command, frame.data, millis);
            const auto stamp = StampBytes(millis);
            want.push_back({kStampCommand, ByteVector(stamp.begin(), stamp.end())});
            want.push_back(frame);
            millis += step;
        }
    }
    if (want.empty()) return;
    std::vector<Frame> got;
    Capture capture(path);
    ReadCapture(capture, [&](std::uint8_t command, Bytes data) {
        got.push_back({command, ByteVector(data.begin(), data.end())});
    });
    FUZZ_CHECK(got == want);
}

}  // namespace
}  // namespace velkor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velkor;
    using namespace velkor::fuzz;
    InputReader input(data, size);
    const std::size_t piece = 1 + input.Byte() % 64;
    // Reception times of this era and the next few thousand years: the two
    // top bytes of a stamp are 0, as the capture reader's stamp rule expects.
    const auto firstMillis = static_cast<std::int64_t>(input.Value<std::uint64_t>() >> 17);
    const auto step = input.Value<std::uint16_t>();
    const Bytes stream = input.Rest();

    const std::vector<Frame> whole = Deframe(stream, std::max<std::size_t>(stream.size(), 1));
    FUZZ_CHECK(Deframe(stream, piece) == whole);
    for (const Frame& frame : whole) {
        FUZZ_CHECK(1 + frame.data.size() <= KissDeframer::kMaxFrame);
        for (const std::uint8_t byte : frame.data) FUZZ_CHECK(byte != kFend);
    }
    CheckRecording(whole, firstMillis, step);
    return 0;
}
