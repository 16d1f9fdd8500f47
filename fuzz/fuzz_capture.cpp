// SPDX-License-Identifier: GPL-3.0-or-later
// The capture reader, the filing step and the unescaping pass on arbitrary
// files. Besides "no crash, no undefined behaviour", every result is compared
// with a plain second reading of the same bytes written from the rules.

#include <optional>
#include <vector>

#include "capture.h"
#include "failure.h"
#include "framelists.h"
#include "frametext.h"
#include "hextext.h"
#include "support.h"

namespace velkor::fuzz {
namespace {

struct Reading {
    std::vector<Frame> frames;
    bool beyondEnd = false;
};

// The capture format read the simple way, byte by byte from a buffer.
class PlainReader {
  public:
    explicit PlainReader(Bytes file) : file_(file) {}

    Reading ReadAll() {
        Reading reading;
        try {
            do reading.frames.push_back(ReadFrame());
            while (pos_ < file_.size());
        } catch (const EndOfFile&) {
            reading.beyondEnd = true;
        }
        return reading;
    }

  private:
    struct EndOfFile {};

    std::uint8_t Read() {
        if (pos_ >= file_.size()) throw EndOfFile{};
        return file_[pos_++];
    }

    Frame ReadFrame() {
        Read();  // opening delimiter, not tested
        Frame frame{Read(), {}};
        for (;;) {
            const std::uint8_t current = Read();
            if (frame.command == kStampCommand && current == 0x00) {
                if (ReadNumericStamp(frame.data)) return frame;
            } else if (current == kFend) {
                return frame;
            } else {
                frame.data.push_back(current);
            }
        }
    }

    // The eight bytes of a numeric time stamp whose 0x00 has just been read;
    // true when the frame ends after them.
    bool ReadNumericStamp(ByteVector& data) {
        const std::size_t start = pos_ - 1;
        data.push_back(0x00);
        for (int i = 0; i < 7; ++i) data.push_back(Read());
        if (Read() == kFend) return true;
        const std::optional<ByteVector> escaped = EscapedStampAt(start);
        if (!escaped) return false;  // the ninth byte is dropped
        data.resize(data.size() - 8);
        data.insert(data.end(), escaped->begin(), escaped->end());
        return true;
    }

    // A numeric stamp written KISS-escaped: the first 0xC0 from `start` on lies
    // after the eighth byte and within seventeen, and the bytes before it are
    // escaped correctly, hold an escape pair and unescape to eight bytes.
    std::optional<ByteVector> EscapedStampAt(std::size_t start) {
        const std::size_t limit = std::min(file_.size(), start + 17);
        std::size_t fend = start;
        while (fend < limit && file_[fend] != kFend) ++fend;
        if (fend == limit || fend - start < 9) return std::nullopt;
        ByteVector bytes;
        bool escapeSeen = false;
        for (std::size_t i = start; i < fend; ++i) {
            if (file_[i] != 0xDB) {
                bytes.push_back(file_[i]);
                continue;
            }
            if (i + 1 == fend || (file_[i + 1] != 0xDC && file_[i + 1] != 0xDD))
                return std::nullopt;
            bytes.push_back(file_[++i] == 0xDC ? 0xC0 : 0xDB);
            escapeSeen = true;
        }
        if (!escapeSeen || bytes.size() != 8) return std::nullopt;
        pos_ = fend + 1;
        return bytes;
    }

    Bytes file_;
    std::size_t pos_ = 0;
};

bool IsSatelliteFrame(const ByteVector& data) {
    return data.size() >= 12 &&
           std::equal(std::begin(kSatellitePrefix), std::end(kSatellitePrefix), data.begin() + 7);
}

ByteVector Unescaped(Bytes escaped) {
    ByteVector out;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != 0xDB) {
            out.push_back(escaped[i]);
        } else if (i + 1 < escaped.size()) {
            ++i;
            if (escaped[i] == 0xDC) out.push_back(0xC0);
            if (escaped[i] == 0xDD) out.push_back(0xDB);
        }
    }
    return out;
}

ByteVector Copy(Bytes bytes) {
    return {bytes.begin(), bytes.end()};
}

// A satellite frame's own stamp: the frame before it when the capture starts
// with a time stamp, otherwise the frame after it.
ByteVector StampOfFrame(const std::vector<Frame>& frames, std::size_t index) {
    const bool stampsBefore = frames.front().command == kStampCommand;
    if (stampsBefore && index > 0 && frames[index - 1].command == kStampCommand)
        return frames[index - 1].data;
    if (!stampsBefore && index + 1 < frames.size() && frames[index + 1].command == kStampCommand)
        return frames[index + 1].data;
    return {};
}

// The satellite frames of the capture, as indexes into its frames.
std::vector<std::size_t> SatelliteFrames(const Reading& expected) {
    std::vector<std::size_t> satellite;
    for (std::size_t i = 0; i < expected.frames.size(); ++i) {
        if (IsSatelliteFrame(expected.frames[i].data)) satellite.push_back(i);
    }
    return satellite;
}

// What the filing step holds once reading has stopped.
void CheckFiled(const CaptureFrames& lists, const Reading& expected) {
    const std::vector<std::size_t> satellite = SatelliteFrames(expected);
    for (std::size_t n = 0; n < satellite.size(); ++n)
        FUZZ_CHECK(Copy(lists.SatFrames.Entry(n)) == expected.frames[satellite[n]].data);
    std::size_t stamps = 0;
    for (const Frame& frame : expected.frames) {
        if (frame.command == kStampCommand)
            FUZZ_CHECK(Copy(lists.StampFrames.Entry(stamps++)) == frame.data);
    }
    FUZZ_CHECK(lists.FrameCount == static_cast<std::int32_t>(satellite.size()));
    FUZZ_CHECK(lists.SatFrames.Size() == satellite.size());
    FUZZ_CHECK(lists.StampFrames.Size() == stamps);
    FUZZ_CHECK(lists.SatFrames.Entry(satellite.size()).empty());
    FUZZ_CHECK(lists.DecodedFrames.Size() == 0);
}

// What the unescaping pass leaves, and the pairing with time stamps.
void CheckDecoded(const CaptureFrames& lists, const Reading& expected) {
    const std::vector<std::size_t> satellite = SatelliteFrames(expected);
    FUZZ_CHECK(lists.SatFrames.Size() == 0);
    FUZZ_CHECK(lists.DecodedFrames.Size() == satellite.size());
    for (std::size_t n = 0; n < satellite.size(); ++n) {
        const ByteVector& escaped = expected.frames[satellite[n]].data;
        const Bytes decoded = lists.DecodedFrames.Entry(n);
        FUZZ_CHECK(Copy(decoded) == Unescaped(escaped));
        FUZZ_CHECK(test::EntryText(lists.DecodedFrames, n) == FrameText(decoded));
        FUZZ_CHECK(test::UnescapeFrameText(FrameText(escaped)) ==
                   test::EntryText(lists.DecodedFrames, n));
        const auto frameNumber = static_cast<std::int32_t>(n + 1);
        FUZZ_CHECK(Copy(lists.StampOf(frameNumber)) == StampOfFrame(expected.frames, satellite[n]));
    }
    FUZZ_CHECK(lists.DecodedFrames.Entry(satellite.size()).empty());
    for (std::int32_t outside : {0, -1, lists.FrameCount + 1, INT32_MAX, INT32_MIN})
        lists.StampOf(outside);
}

}  // namespace
}  // namespace velkor::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velkor;
    using namespace velkor::fuzz;
    // The Open command never reads an empty file.
    if (size == 0) return 0;
    static MemoryFile file;
    const Bytes bytes(data, size);
    const Reading expected = PlainReader(bytes).ReadAll();

    Capture capture(file.Hold(bytes));
    FUZZ_CHECK(capture.Length() == size);
    CaptureFrames lists;
    std::vector<Frame> delivered;
    bool beyondEnd = false;
    try {
        ReadCapture(capture, [&](std::uint8_t command, Bytes frame) {
            delivered.push_back({command, Copy(frame)});
            lists.FileFrame(command, frame);
        });
    } catch (const IoError& error) {
        FUZZ_CHECK(error.Code() == kReadBeyondEnd);
        beyondEnd = true;
    }
    FUZZ_CHECK(beyondEnd == expected.beyondEnd);
    FUZZ_CHECK(delivered == expected.frames);
    CheckFiled(lists, expected);
    if (beyondEnd) return 0;
    lists.UnescapingPass();
    CheckDecoded(lists, expected);
    return 0;
}
