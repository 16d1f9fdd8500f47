// SPDX-License-Identifier: GPL-3.0-or-later
#include "events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "satframes.h"

namespace velkor {
namespace {

using test::Beacon;
using test::BeaconBytes;
using test::ByteVector;

// Indexes of the beacon's 16-bit words.
enum Word { kBatteryTemp = 1, kRadiation = 5, kBusVoltage = 6, kBootCounter = 12 };

constexpr std::int64_t kStart = 1725408022;  // 2024-09-04T00:00:22Z

// A beacon with every value inside the built-in limits, sent `second`
// seconds into the pass, its clock right.
Beacon Nominal(std::int64_t second) {
    Beacon beacon;
    // The counter rises by one every ten seconds, so steps ten seconds apart look like consecutive
    // frames. The division rounds down: seconds 50 and 55 both give 1005, and a repeated number
    // must not count as an event.
    beacon.frameNumber = static_cast<std::uint16_t>(1000 + second / 10);
    beacon.satelliteTime = static_cast<std::uint32_t>(kStart + second);
    // The words are raw integers with a scale for each field: battery 150 is 15.0, radiation 10 is
    // 0.10 and bus voltage 8100 is 8.100. A negative value is stored as its 16-bit two's
    // complement, which is why the tests cast -47 to get -4.7.
    beacon.words = {200, 150, 100, 180, 200, 10, 8100, 200, 2600, 2400, 5000, 400, 100};
    return beacon;
}

// One frame of a pass. A step starts from Nominal(second) and not from the step before it, so a
// change that is meant to last has to be made again in each later step. A step that lists no
// events asserts that the frame brings none.
struct Step {
    std::int64_t second;  // into the pass; the frame's reception time
    std::function<void(Beacon&)> change = [](Beacon&) {};
    std::vector<std::string> events = {};  // what the frame brings, described
    bool stamped = true;
};

// Runs the steps through a single EventDeriver, so what it remembers of earlier frames (limit
// states, counters, clock state) carries over and the order of the steps matters. Frames are
// numbered from 1 in step order, and each event must carry the number and the time of the frame
// that brought it.
void Expect(const std::vector<Step>& steps, const LimitsTable& limits = {}) {
    EventDeriver deriver(limits);
    std::int64_t number = 0;
    for (const Step& step : steps) {
        Beacon beacon = Nominal(step.second);
        step.change(beacon);
        const ByteVector frame = BeaconBytes(beacon);
        const TelemetryRow row{++number, frame, {}, 1};
        std::vector<HealthEvent> events;
        // An unstamped frame is handed over with kNoTime, and its events are expected to carry
        // that same value.
        deriver.Take(row, step.stamped ? kStart + step.second : kNoTime, events);
        std::vector<std::string> described;
        for (const HealthEvent& event : events) {
            EXPECT_EQ(event.frame, number);
            EXPECT_EQ(event.time, step.stamped ? kStart + step.second : kNoTime);
            described.push_back(DescribeEvent(event));
        }
        // The whole list is compared, so an extra, a missing or a reordered event fails the step.
        EXPECT_EQ(described, step.events) << "frame " << number;
    }
}

// An event marks a change of state, not a value out of bounds: -9.9 and -10.2 after the red at
// -10.1 bring nothing. Coming back takes more than crossing the bound, so 0.5 is still yellow
// although it is above 0, and 2.0 is green. Radiation goes from green straight to red with one
// event. In the last step it is back at its nominal 0.10 while the bus voltage rises, so one frame
// brings two events.
TEST(Events, AValueEnteringAndLeavingItsLimitsOnceEachWayWhileItHovers) {
    Expect({
        {0},
        {10,
         [](Beacon& b) { b.words[kBatteryTemp] = static_cast<std::uint16_t>(-47); },
         {"battery_temp_c yellow: -4.7 below 0 (was green)"}},
        {20,
         [](Beacon& b) { b.words[kBatteryTemp] = static_cast<std::uint16_t>(-101); },
         {"battery_temp_c red: -10.1 below -10 (was yellow)"}},
        {30, [](Beacon& b) { b.words[kBatteryTemp] = static_cast<std::uint16_t>(-99); }},
        {40, [](Beacon& b) { b.words[kBatteryTemp] = static_cast<std::uint16_t>(-102); }},
        {50,
         [](Beacon& b) { b.words[kBatteryTemp] = 5; },  // inside, not past the deadband
         {"battery_temp_c yellow: 0.5 (was red)"}},
        {55,
         [](Beacon& b) { b.words[kBatteryTemp] = 20; },
         {"battery_temp_c green: 2.0 (was yellow)"}},
        {60,
         [](Beacon& b) { b.words[kRadiation] = 304; },
         {"radiation_usv_h red: 3.04 above 2.5 (was green)"}},
        {70,
         [](Beacon& b) { b.words[kBusVoltage] = 8400; },
         {"radiation_usv_h green: 0.10 (was red)",
          "bus_voltage_v yellow: 8.400 above 8.35 (was green)"}},
    });
}

// The last step has to set 101 again, because Nominal() would put the boot counter back to 100 and
// that would be another change.
TEST(Events, AReboot) {
    Expect({
        {0},
        {10, [](Beacon& b) { b.words[kBootCounter] = 101; }, {"reboot: boot counter 100 to 101"}},
        {20, [](Beacon& b) { b.words[kBootCounter] = 101; }},
    });
}

// Differences are taken around the 16-bit range and weighed against the time between the frames.
// From 65535 to 3 is 4 frames on, which fits 10 s, while 1 to 500 is 499 frames in 10 s and is a
// jump. The fall from 505 to 0 comes with a new boot count, so only the reboot is told. After a
// whole day, 4 to 2 says nothing.
TEST(Events, TheFrameCounterGoingBackOrJumpingButNotWrappingOrRestartingAtAReboot) {
    // Sets both counters, as the boot count decides how a fall of the frame counter is read. Steps
    // after the reboot must pass 101, or they would go back to 100.
    const auto counter = [](std::uint16_t value, std::uint16_t boots = 100) {
        return [value, boots](Beacon& b) {
            b.frameNumber = value;
            b.words[kBootCounter] = boots;
        };
    };
    Expect({
        {0, counter(65530)},
        {10, counter(65535)},
        {20, counter(3)},  // wrapped: 4 frames in 10 s
        {30, counter(1), {"frame counter back: 3 to 1"}},
        {40, counter(500), {"frame counter jump: 1 to 500"}},
        {50, counter(505)},
        {60, counter(0, 101), {"reboot: boot counter 100 to 101"}},
        {70, counter(4, 101)},
        // A day without frames: the counter may have gone round any number of times.
        {70 + 86400, counter(2, 101)},
    });
}

// Only leaving and re-entering the 60 s are told. At 59 s the clock still counts as off, so the
// swing to 75 s behind brings no second event, though the sign has changed. Only 20 s is near
// enough to count as back, and after that 70 s behind is a new event.
TEST(Events, TheSatelliteClockDriftingFromTheReceptionTimeAndComingBack) {
    const auto lead = [](std::int64_t seconds) {
        // A negative lead becomes a large unsigned number, and the addition wraps modulo 2^32, so
        // adding -75 takes 75 s off.
        return [seconds](Beacon& b) { b.satelliteTime += static_cast<std::uint32_t>(seconds); };
    };
    Expect({
        {0, lead(24)},
        {10, lead(61), {"satellite clock 61 s ahead of the reception time, beyond 60 s"}},
        {20, lead(59)},  // not yet back: within the deadband
        {30, lead(-75)},
        {40, lead(-74), {}, false},  // no reception time: nothing to compare
        {50,
         lead(20),
         {"satellite clock back within 60 s of the reception time (20 s ahead of it)"}},
        {60, lead(-70), {"satellite clock 70 s behind the reception time, beyond 60 s"}},
    });
}

TEST(Events, JudgedByTheLimitsGivenAndNotForFramesOfAnotherType) {
    LimitsTable tight;
    // Four dashes take away every bound of the OBC temperature, so no value of it can raise an
    // event. The nominal battery value of 15.0 lies exactly on the lower yellow bound, which still
    // counts as green.
    tight.Apply("battery_temp_c = 14 15 16 17\nobc_temp_c = - - - -\n", "tight.conf");
    Expect({{0, [](Beacon& b) { b.words[0] = 900; }},  // OBC at 90 °C: not judged any more
            {10,
             [](Beacon& b) { b.words[kBatteryTemp] = 165; },
             {"battery_temp_c yellow: 16.5 above 16 (was green)"}},
            {20,
             [](Beacon& b) {
                 // 30.0 would be far past the red bound of 17, so the silence here comes from the
                 // message type alone.
                 b.messageType = 2;
                 b.words[kBatteryTemp] = 300;
             }}},
           tight);
}

// The boot counts 7, 7, 8, 8, 9 change at the third and the fifth frame, and frames are numbered
// from 1. All else in the five beacons is the same, so the two reboots are the only events.
TEST(Events, DerivedOverATableInItsOrder) {
    class Source : public FrameSource {
      public:
        std::vector<ByteVector> frames;
        std::size_t FrameCount() const override { return frames.size(); }
        Bytes Frame(std::size_t index) const override { return frames[index]; }
        // With an empty stamp a frame has no reception time: its events carry kNoTime, and the
        // satellite clock has nothing to be compared with.
        Bytes Stamp(std::size_t) const override { return {}; }
    } source;
    for (const std::uint16_t boots : {7, 7, 8, 8, 9}) {
        Beacon beacon = Nominal(0);
        beacon.words[kBootCounter] = boots;
        source.frames.push_back(BeaconBytes(beacon));
    }
    const TelemetryTable table({&source});
    const std::vector<HealthEvent> events = DeriveEvents(table, LimitsTable());
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].frame, 3);
    EXPECT_EQ(events[1].frame, 5);
    EXPECT_EQ(events[1].kind, EventKind::Reboot);
    EXPECT_EQ(events[1].time, kNoTime);
}

// The battery reads 60.0 in frame 1 and -4.7 in frame 2, and frame 3 is of another type. The
// latest value must come from frame 2: a later row without the field does not hide it.
TEST(Events, LatestValuesAreTheLastRowsHoldingEachJudgedByItsLimits) {
    class Source : public FrameSource {
      public:
        std::vector<ByteVector> frames;
        std::size_t FrameCount() const override { return frames.size(); }
        Bytes Frame(std::size_t index) const override { return frames[index]; }
        Bytes Stamp(std::size_t) const override { return {}; }
    } source;
    Beacon hot = Nominal(0);
    hot.words[kBatteryTemp] = 600;
    source.frames.push_back(BeaconBytes(hot));
    Beacon cold = Nominal(10);
    cold.words[kBatteryTemp] = static_cast<std::uint16_t>(-47);
    source.frames.push_back(BeaconBytes(cold));
    Beacon other = Nominal(20);
    other.messageType = 3;
    source.frames.push_back(BeaconBytes(other));
    const TelemetryTable table({&source});
    const std::vector<LatestValue> latest = LatestValues(table, LimitsTable());
    ASSERT_EQ(latest.size(), 14u);  // every measurement, judged or not
    const auto battery = std::find_if(latest.begin(), latest.end(), [](const LatestValue& v) {
        return std::string(v.field->column) == "battery_temp_c";
    });
    // Ends the test here when the column is missing, since the lines below dereference the
    // iterator.
    ASSERT_NE(battery, latest.end());
    EXPECT_DOUBLE_EQ(battery->value, -4.7);
    EXPECT_EQ(battery->frame, 2);
    EXPECT_EQ(battery->state, LimitState::Yellow);
}

}  // namespace
}  // namespace velkor
