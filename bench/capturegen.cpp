// SPDX-License-Identifier: GPL-3.0-or-later
#include "capturegen.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace velkor {
namespace {

// Writes a synthetic radio capture as a KISS byte stream: beacons of one satellite, mixed with
// text frames of random other stations, with optional time stamp frames. GenerateCapture checks
// the options and runs a Writer, which picks the kind of each frame, moves a simulated clock
// forward, escapes the frame into a buffer and hands that to the output stream. One random engine,
// owned by the Writer, serves both it and its Satellite. The order of draws is therefore part of
// the result: an added, removed or moved draw changes what follows for the same seed.
constexpr std::uint8_t kFend = 0xC0;
constexpr std::uint8_t kFesc = 0xDB;
constexpr std::uint8_t kTfend = 0xDC;
constexpr std::uint8_t kTfesc = 0xDD;
constexpr std::uint8_t kDataCommand = 0x00;
constexpr std::uint8_t kStampCommand = 0x09;

constexpr std::string_view kSatelliteCall = "SPRKD ";  // shifted: A6 A0 A4 96 88 40
constexpr std::uint64_t kStartMs = 1725408000000;      // 2024-09-04 00:00:00 UTC
constexpr double kOrbitSeconds = 5640;                 // about 94 minutes
constexpr std::size_t kFlushBytes = 1 << 20;

// std::mt19937_64 gives the same sequence everywhere; the distributions of
// the standard library do not, so the few we need are written out here.
class Random {
  public:
    explicit Random(std::uint64_t seed) : engine_(seed) {}
    // Both ends are included: Between(8, 14) takes the engine's value modulo 7 and gives 8 to 14.
    // hi must not be below lo; hi = lo - 1 would divide by zero.
    std::int64_t Between(std::int64_t lo, std::int64_t hi) {
        return lo + static_cast<std::int64_t>(engine_() % static_cast<std::uint64_t>(hi - lo + 1));
    }
    // The top 53 bits, as many as a double holds exactly, scaled to 0 up to but not including 1.
    // So Chance(0) is never true and Chance(1) is always true, yet each still uses up one draw.
    double Unit() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
    bool Chance(double p) { return Unit() < p; }
    double Noise(double amplitude) { return (2 * Unit() - 1) * amplitude; }

  private:
    std::mt19937_64 engine_;
};

using Frame = std::vector<std::uint8_t>;

// An AX.25 address: six characters shifted left by one bit, then the SSID byte.
void AppendAddress(Frame& frame, std::string_view call, std::uint8_t ssid) {
    for (char c : call) frame.push_back(static_cast<std::uint8_t>(c << 1));
    frame.push_back(ssid);
}

// Sixteen bytes in all: two addresses of seven, then control and protocol. Checksum skips exactly
// these, so the two must change together.
void AppendHeader(Frame& frame, std::string_view destination, std::string_view source) {
    AppendAddress(frame, destination, 0xE0);
    AppendAddress(frame, source, 0x61);  // last address: extension bit set
    frame.push_back(0x03);               // UI frame
    frame.push_back(0xF0);               // no layer 3
}

// Low byte first, and only the low 16 bits are kept. Negative readings come out as two's
// complement: -400, which is -40.0 degrees in tenths, becomes 70 FE.
void AppendLe16(Frame& frame, std::int64_t value) {
    frame.push_back(static_cast<std::uint8_t>(value));
    frame.push_back(static_cast<std::uint8_t>(value >> 8));
}

void AppendLe32(Frame& frame, std::uint32_t value) {
    AppendLe16(frame, value & 0xFFFF);
    AppendLe16(frame, value >> 16);
}

// The satellite's housekeeping: temperatures and power follow the orbit
// (sunlight and eclipse), with a little noise on every reading.
class Satellite {
  public:
    // The members draw in the order they are declared, not the order written here. The frame
    // number starts with low byte BE, so the third frame built carries C0 there, a byte that Write
    // must escape.
    explicit Satellite(Random& random)
        : random_(random),
          frameNumber_(static_cast<std::uint16_t>(random.Between(0, 255) << 8 | 0xBE)),
          bootCounter_(static_cast<std::int16_t>(random.Between(20, 400))),
          clockOffset_(random.Between(-30, 30)) {}

    // Builds a 57-byte beacon: 25 bytes from Start, the power byte, four of time, thirteen 16-bit
    // values and the checksum. The time is the ground clock in whole seconds, shifted by this
    // satellite's fixed offset of up to 30 seconds either way.
    Frame Beacon(std::uint64_t groundMs) {
        const std::uint32_t time = static_cast<std::uint32_t>(groundMs / 1000 + clockOffset_);
        const double phase = 2 * std::numbers::pi * std::fmod(time, kOrbitSeconds) / kOrbitSeconds;
        const double sun = std::sin(phase);
        const bool sunlit = sun > -0.3;
        // The battery fills in sunlight and drains in eclipse, a little behind the sun.
        const double charge = 2150 + 300 * std::sin(phase - 1.0) + random_.Noise(5);
        if (random_.Chance(0.0002)) ++bootCounter_;

        Frame frame = Start(1);
        // The charge lies between about 1845 and 2455, so this flag is set only near the bottom of
        // the curve.
        frame.push_back(charge < 1900 ? 1 : 0);  // low battery: 100 mW
        AppendLe32(frame, time);
        AppendLe16(frame, Tenths(22 + 4 * sun, 0.3));   // OBC
        AppendLe16(frame, Tenths(15 + 3 * sun, 0.2));   // battery
        AppendLe16(frame, Tenths(5 + 45 * sun, 1.0));   // external
        AppendLe16(frame, Tenths(18 + 8 * sun, 0.3));   // base plate
        AppendLe16(frame, Tenths(10 + 60 * sun, 1.5));  // solar panel
        const bool anomaly = random_.Chance(0.02);
        AppendLe16(frame, std::lround((anomaly ? 300 : 12) + random_.Noise(8)));  // radiation
        AppendLe16(frame, std::lround(7400 + charge / 3 + random_.Noise(20)));    // bus voltage
        AppendLe16(frame, std::lround(180 + random_.Noise(60)));                  // bus current
        AppendLe16(frame, kCapacity);
        AppendLe16(frame, std::lround(charge));
        AppendLe16(frame, std::lround(sunlit ? 5100 + random_.Noise(150) : random_.Noise(3)));
        // No noise is drawn in eclipse, so the number of draws per beacon depends on the orbit
        // phase.
        AppendLe16(frame, std::lround(sunlit ? 420 + random_.Noise(120) : 0));
        AppendLe16(frame, bootCounter_);
        // The sum is taken before it is appended, so it does not cover itself.
        frame.push_back(Checksum(frame));
        return frame;
    }

    // A beacon of a type whose layout the decoder does not know.
    Frame OtherBeacon() {
        const auto type = static_cast<std::uint8_t>(random_.Between(2, 4));
        Frame frame = Start(type);
        // The upper limit grows with the type: 80, 120 or 160 random bytes. No checksum follows
        // them.
        const auto length = random_.Between(20, 40 * type);
        for (std::int64_t i = 0; i < length; ++i) frame.push_back(random_.Between(0, 255));
        return frame;
    }

  private:
    static constexpr std::int16_t kCapacity = 2600;

    // Shared by both kinds of beacon, so the frame number runs on across types; it wraps to 0
    // after 65535.
    Frame Start(std::uint8_t type) {
        Frame frame;
        frame.reserve(64);
        AppendHeader(frame, "CQ    ", kSatelliteCall);
        frame.insert(frame.end(), kSatelliteCall.begin(), kSatelliteCall.end());
        AppendLe16(frame, frameNumber_++);
        frame.push_back(type);
        return frame;
    }

    std::int64_t Tenths(double celsius, double noise) {
        return std::lround(10 * (celsius + random_.Noise(noise)));
    }

    // XOR of all bytes after the 16-byte header, beginning with the repeated call sign.
    static std::uint8_t Checksum(const Frame& frame) {
        std::uint8_t sum = 0;
        for (std::size_t i = 16; i < frame.size(); ++i) sum ^= frame[i];
        return sum;
    }

    Random& random_;
    std::uint16_t frameNumber_;
    std::int16_t bootCounter_;
    std::int64_t clockOffset_;
};

class Writer {
  public:
    // random_ must stay declared before satellite_, which keeps a reference to it and draws from
    // it while being constructed.
    Writer(const CaptureOptions& options, std::ostream& out)
        : options_(options), out_(out), random_(options.seed), satellite_(random_) {}

    CaptureCounts Run() {
        while (!Done()) {
            if (random_.Chance(options_.other)) {
                Write(OtherStationFrame(), counts_.otherFrames);
            } else {
                Write(SatelliteFrame(), counts_.satelliteFrames);
            }
            if (buffer_.size() >= kFlushBytes) Flush();
        }
        Flush();
        return counts_;
    }

  private:
    // A limit of 0 means no limit; with both set, the first one reached ends the run. It is asked
    // only between frames, so the size can be exceeded by part of a frame and its stamp, but no
    // frame is cut short.
    bool Done() const {
        return (options_.size != 0 && counts_.bytes >= options_.size) ||
               (options_.frames != 0 && counts_.satelliteFrames >= options_.frames);
    }

    // The station hears the satellite only during passes of ten minutes or so.
    Frame SatelliteFrame() {
        // Frames of other stations move the same clock, so they too can carry it past the end of a
        // pass. The next satellite frame then opens a new pass, 60 to 100 minutes later and 8 to
        // 14 minutes long.
        nowMs_ += random_.Between(5000, 25000);
        if (nowMs_ > passEndMs_) {
            nowMs_ += random_.Between(60, 100) * 60000;
            passEndMs_ = nowMs_ + random_.Between(8, 14) * 60000;
        }
        // Both kinds count as satellite frames, so about a tenth of options.frames are not
        // decodable beacons.
        return random_.Chance(0.9) ? satellite_.Beacon(nowMs_) : satellite_.OtherBeacon();
    }

    // Any other station on the frequency: a UI frame with a text.
    Frame OtherStationFrame() {
        nowMs_ += random_.Between(500, 20000);
        std::string call;
        for (int i = 0; i < 2; ++i) call += static_cast<char>('A' + random_.Between(0, 25));
        call += static_cast<char>('0' + random_.Between(0, 9));
        for (int i = 0; i < 3; ++i) call += static_cast<char>('A' + random_.Between(0, 25));
        Frame frame;
        AppendHeader(frame, random_.Chance(0.5) ? "APRS  " : "CQ    ", call);
        const auto length = random_.Between(10, 80);
        for (std::int64_t i = 0; i < length; ++i) frame.push_back(random_.Between(' ', '~'));
        return frame;
    }

    void Write(const Frame& frame, std::uint64_t& counter) {
        // Drawn even when no stamps are written, so the choice of stamps does not alter the frames
        // themselves. Stamps can step back by under half a second: clock 1000 plus 900 gives 1900,
        // then another station's frame at clock 1500 plus 0 gives 1500.
        const std::uint64_t receivedMs = nowMs_ + random_.Between(0, 999);
        if (options_.stamps == StampPlacement::Before) WriteStamp(receivedMs);
        Put(kFend);
        Put(kDataCommand);
        for (std::uint8_t byte : frame) {
            if (byte == kFend) {
                Put(kFesc);
                Put(kTfend);
            } else if (byte == kFesc) {
                Put(kFesc);
                Put(kTfesc);
            } else {
                Put(byte);
            }
        }
        Put(kFend);
        ++counter;
        if (options_.stamps == StampPlacement::After) WriteStamp(receivedMs);
    }

    // 00 00 and the milliseconds since 1970 as 48 bits, high byte first. The
    // reader takes these eight bytes as they stand, so they are not escaped.
    void WriteStamp(std::uint64_t ms) {
        Put(kFend);
        Put(kStampCommand);
        Put(0);
        Put(0);
        // Six bytes, from bits 47 to 40 down to bits 7 to 0. kStartMs, for example, is written as
        // 01 91 BA 54 B8 00.
        for (int shift = 40; shift >= 0; shift -= 8) Put(static_cast<std::uint8_t>(ms >> shift));
        Put(kFend);
        ++counts_.stampFrames;
    }

    // Counts bytes as they enter the buffer, escapes and stamps included, so Done sees the full
    // size before anything is flushed.
    void Put(std::uint8_t byte) {
        buffer_.push_back(static_cast<char>(byte));
        ++counts_.bytes;
    }

    void Flush() {
        out_.write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
        buffer_.clear();
    }

    const CaptureOptions& options_;
    std::ostream& out_;
    Random random_;
    Satellite satellite_;
    CaptureCounts counts_;
    std::string buffer_;
    std::uint64_t nowMs_ = kStartMs;
    std::uint64_t passEndMs_ = kStartMs + 600000;
};

}  // namespace

CaptureCounts GenerateCapture(const CaptureOptions& options, std::ostream& out) {
    if (options.other < 0 || options.other > 1) {
        throw std::invalid_argument("the share of other stations' frames must be 0 to 1");
    }
    // Without a size, only satellite frames can end the run. A share of 1 produces none, so the
    // loop would never finish.
    if (options.size == 0 && (options.frames == 0 || options.other == 1)) {
        throw std::invalid_argument("a size, or a count of satellite frames, is needed");
    }
    return Writer(options, out).Run();
}

std::vector<std::uint8_t> GenerateCaptureBytes(const CaptureOptions& options) {
    std::ostringstream out;
    GenerateCapture(options, out);
    const std::string text = std::move(out).str();
    return {text.begin(), text.end()};
}

// Returns each frame still escaped and with both its C0 delimiters, ready to be sent as it is.
// Stamps are turned off because their bytes are not escaped: a C0 inside one would be taken for
// the end of a frame.
std::vector<std::vector<std::uint8_t>> GenerateModemFrames(CaptureOptions options) {
    options.stamps = StampPlacement::None;
    const std::vector<std::uint8_t> stream = GenerateCaptureBytes(options);
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::size_t at = 0; at < stream.size();) {
        // The search starts one past the opening C0. Any C0 within the data was escaped, so the
        // next one closes this frame, and the byte after it opens the following frame, as
        // neighbours do not share a delimiter.
        const auto close =
            std::find(stream.begin() + static_cast<std::ptrdiff_t>(at) + 1, stream.end(), kFend);
        const auto end = static_cast<std::size_t>(close - stream.begin()) + 1;
        frames.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(at),
                            stream.begin() + static_cast<std::ptrdiff_t>(end));
        at = end;
    }
    return frames;
}

}  // namespace velkor
