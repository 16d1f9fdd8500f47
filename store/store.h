// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a server keeps what stations send: every frame once, with each
// station's reception of it (the station, its place, its time). One interface,
// so that a store on another database is one more implementation.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bytes.h"
#include "failure.h"

namespace velkor::store {

// One station's reception of a frame, as it reported it.
struct Reception {
    std::string station;      // its callsign
    std::int64_t timeMs = 0;  // milliseconds since 1970, UTC
    double latitude = 0;      // degrees, north positive
    double longitude = 0;     // degrees, east positive
    std::optional<double> azimuth;
    std::optional<double> elevation;
    std::string version;  // of the station's software; may be empty
};

struct Submission {
    int norad = 0;
    std::vector<std::uint8_t> frame;  // unescaped
    Reception reception;
};

struct Added {
    std::int64_t frameId = 0;
    bool newFrame = false;      // no station had sent this frame yet
    bool newReception = false;  // false when the station sent this reception before
};

// A reception read back, with the frame it heard.
struct StoredReception {
    std::int64_t number = 0;  // receptions are numbered from 1 in the order they were stored
    std::int64_t frameId = 0;
    std::vector<std::uint8_t> frame;
    Reception reception;
};

struct StoredFrame {
    std::int64_t id = 0;
    std::int64_t timeMs = 0;  // its first reception
    std::vector<std::uint8_t> frame;
    std::uint32_t receptions = 0;
};

struct Station {
    std::string callsign;
    std::uint64_t frames = 0;  // receptions
    std::int64_t firstMs = 0;
    std::int64_t lastMs = 0;
    double latitude = 0;  // of its last reception
    double longitude = 0;
};

// One plotted field's values within one span of time (a minute or an hour),
// kept with the frames: how many, and the first, the lowest, the highest and
// the last with their times, so that a plot of any range reads at most a
// few of these per point it draws and still shows every peak.
struct RollupPoint {
    std::int64_t timeMs = 0;
    double value = 0;
    bool operator==(const RollupPoint&) const = default;
};

struct Rollup {
    std::int64_t startMs = 0;
    std::uint64_t count = 0;
    RollupPoint first, low, high, last;
    bool operator==(const Rollup&) const = default;
};

inline constexpr std::int64_t kMinuteMs = 60'000;
inline constexpr std::int64_t kHourMs = 3'600'000;

// Where a page of stations ends: the last one's time heard and callsign.
struct StationKey {
    std::int64_t lastMs = 0;
    std::string callsign;
};

// The store cannot take the frame now: the disk is full or failing. Nothing of
// the submission was kept.
class StoreUnavailable : public Error {
  public:
    using Error::Error;
};

class FrameStore {
  public:
    virtual ~FrameStore() = default;

    // Keeps the reception, and its frame unless another station's reception
    // of it is kept (IsSameFrame). Returns once both are on disk. A station
    // sending the same bytes again within kSameFrameSeconds of its reception
    // of them (a retry, a second decoder, a recording sent again) has one
    // reception, at the earliest time it sent. Safe to call
    // from any thread. Throws StoreUnavailable.
    virtual Added Add(const Submission& submission) = 0;

    // Receptions with fromMs <= time < toMs, in time order.
    virtual void ForEachReception(
        std::int64_t fromMs, std::int64_t toMs,
        const std::function<void(const StoredReception&)>& each) const = 0;
    // At most `limit` receptions stored after the one numbered `after` (0:
    // from the first), in the order they were stored: a reader that remembers
    // the last number it saw reads each reception once, also one a station
    // sends days after it heard the frame.
    virtual void ForEachReceptionSince(
        std::int64_t after, std::size_t limit,
        const std::function<void(const StoredReception&)>& each) const = 0;
    // The callsigns of the stations with a reception in [fromMs, toMs), in
    // callsign order.
    virtual std::vector<std::string> StationsHeard(std::int64_t fromMs,
                                                   std::int64_t toMs) const = 0;
    // The time of the first reception in [fromMs, toMs), if there is one.
    virtual std::optional<std::int64_t> FirstReceptionTime(std::int64_t fromMs,
                                                           std::int64_t toMs) const = 0;
    // Frames whose first reception is in [fromMs, toMs), in time order.
    virtual void ForEachFrame(std::int64_t fromMs, std::int64_t toMs,
                              const std::function<void(const StoredFrame&)>& each) const = 0;
    // Frames stored after the frame `afterId` (0: all), in the order they
    // were stored: a reader that remembers the last id it saw reads each
    // frame once.
    virtual void ForEachFrameSince(std::int64_t afterId,
                                   const std::function<void(const StoredFrame&)>& each) const = 0;
    // The roll-ups of `field` (a plotted field's name, PlottedFields()) over
    // `spanMs` (kMinuteMs or kHourMs) that start in [fromMs, toMs), in time
    // order.
    virtual std::vector<Rollup> Rollups(std::string_view field, std::int64_t spanMs,
                                        std::int64_t fromMs, std::int64_t toMs) const = 0;
    // The first and the last of them, when the field has any value.
    virtual std::optional<Rollup> FirstRollup(std::string_view field,
                                              std::int64_t spanMs) const = 0;
    virtual std::optional<Rollup> LastRollup(std::string_view field, std::int64_t spanMs) const = 0;
    // The lowest and the highest value of those that start in [fromMs, toMs).
    virtual std::optional<std::pair<double, double>> RollupExtremes(std::string_view field,
                                                                    std::int64_t spanMs,
                                                                    std::int64_t fromMs,
                                                                    std::int64_t toMs) const = 0;
    // The `count` frames received last at `notAfterMs` or before, newest
    // first: a frame dated ahead of the clock is not yet the latest.
    virtual std::vector<StoredFrame> LatestFrames(std::size_t count,
                                                  std::int64_t notAfterMs) const = 0;
    // The stations heard, most recently heard first (then by callsign): at
    // most `limit`, from the one after `after` on (none: from the first).
    virtual std::vector<Station> Stations(const std::optional<StationKey>& after,
                                          std::size_t limit) const = 0;
    virtual std::uint64_t StationCount() const = 0;
    // Whether a reception of this callsign is kept.
    virtual bool KnowsStation(std::string_view callsign) const = 0;
    virtual std::uint64_t FrameCount() const = 0;
};

}  // namespace velkor::store
