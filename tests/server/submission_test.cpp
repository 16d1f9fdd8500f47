// SPDX-License-Identifier: GPL-3.0-or-later
#include "submission.h"

#include <gtest/gtest.h>

#include <map>

#include "server_fixture.h"

namespace velkor::server {
namespace {

// Feeds SIDS submission forms to CheckSubmission and timestamps to ParseSidsTime, and compares the
// results with values written out here. The form tests start from one good form, change or remove
// fields in a copy, and pass it through a helper that fixes the rules and the current time. A form
// comes back either as a parsed submission or as a reason string, and the variant's alternative
// tells which. The clock is this constant rather than the system's, so the rows about timestamps
// ahead of now give the same answer on whatever day they run.
constexpr std::int64_t kNow = 1'725'408'022'000;  // 2024-09-04T00:00:22Z

using Form = std::map<std::string, std::string>;

// Copying the parameters into a map leaves one value per name, so a test can overwrite a field
// with form[name] or drop it with erase. The frame and its time come from the first frame of the
// sample pass, which is why rows that leave the timestamp alone expect that frame's timeMs.
Form GoodForm() {
    const auto pass = test::SamplePass();
    const auto params = test::SidsForm("OK1ABC-10", pass.at(0));
    return Form(params.begin(), params.end());
}

// Runs the check with one accepted NORAD number, a bound of 256 bytes (512 hex digits) on the
// frame, and kNow as the present. The result holds a submission when the form is taken and the
// reason when it is refused.
std::variant<store::Submission, std::string> Check(const Form& form) {
    SubmissionRules rules;
    rules.norads = {test::kNorad};
    rules.maxFrameBytes = 256;
    // Fields are handed over through a lookup by name instead of a container. The lambda holds the
    // form by reference, so it is good only while the caller's form lives.
    return CheckSubmission(
        [&form](std::string_view name) -> std::optional<std::string_view> {
            const auto found = form.find(std::string(name));
            // An absent field gives nullopt while an empty one gives an empty view, so the check
            // can tell a missing field from a blank one.
            if (found == form.end()) return std::nullopt;
            // The view points at the string stored in the map, not at the temporary key built for
            // the search, so it stays valid after the lambda returns.
            return std::string_view(found->second);
        },
        rules, kNow);
}

TEST(CheckSubmission, TakesAStationsForm) {
    Form form = GoodForm();
    // West and south must come out negative: 3.25W becomes -3.25 and 45.5S becomes -45.5. The
    // elevation of -1 shows that a value just below the horizon is accepted.
    form["longitude"] = "3.25W";
    form["latitude"] = "45.5S";
    form["azimuth"] = "271.5";
    form["elevation"] = "-1";
    const auto checked = Check(form);
    // The streamed std::get runs only when the assertion fails, which is when the variant holds
    // the reason; on success it is not evaluated and cannot throw.
    ASSERT_TRUE(std::holds_alternative<store::Submission>(checked))
        << std::get<std::string>(checked);
    const auto& submission = std::get<store::Submission>(checked);
    EXPECT_EQ(submission.norad, test::kNorad);
    EXPECT_EQ(submission.reception.station, "OK1ABC-10");
    EXPECT_EQ(submission.reception.timeMs, test::SamplePass().at(0).timeMs);
    EXPECT_EQ(test::UpperHex(submission.frame), form["frame"]);
    EXPECT_DOUBLE_EQ(submission.reception.longitude, -3.25);
    EXPECT_DOUBLE_EQ(submission.reception.latitude, -45.5);
    EXPECT_EQ(submission.reception.azimuth, 271.5);
    EXPECT_EQ(submission.reception.elevation, -1);
    EXPECT_EQ(submission.reception.version, "velkor-test");
}

// What the forwarders send that SatNOGS DB takes: each row changes a good
// form, which is then taken at the instant meant.
TEST(CheckSubmission, TakesEveryForwardersForms) {
    constexpr std::int64_t kInstant = 1'725'366'896'250;  // 2024-09-03T12:34:56.250Z
    // The changes are written over a good form first, then the names in leftOut are erased; timeMs
    // is the reception time expected in UTC milliseconds.
    struct Case {
        const char* name;
        Form changes;
        std::vector<std::string> leftOut;
        std::int64_t timeMs;
    };
    // The offset is taken away from the local time to reach UTC: 14:34:56.250+02:00 and
    // 07:04:56.250-05:30 are both 12:34:56.250Z, and 01:34:56.250+13:00 falls back to the day
    // before. Digits past the millisecond are cut, not rounded, so .250999 stays 250. A part left
    // out counts as zero: without the fraction the instant is 250 ms earlier, without the seconds
    // 56,250 ms earlier.
    const Case cases[] = {
        {"milliseconds and Z", {{"timestamp", "2024-09-03T12:34:56.250Z"}}, {}, kInstant},
        {"Python's isoformat", {{"timestamp", "2024-09-03T12:34:56.250+00:00"}}, {}, kInstant},
        {"microseconds", {{"timestamp", "2024-09-03T12:34:56.250999Z"}}, {}, kInstant},
        {"two hours east", {{"timestamp", "2024-09-03T14:34:56.250+02:00"}}, {}, kInstant},
        {"two hours east, no colon", {{"timestamp", "2024-09-03T14:34:56.250+0200"}}, {}, kInstant},
        {"two hours east, hours only", {{"timestamp", "2024-09-03T14:34:56.250+02"}}, {}, kInstant},
        {"five and a half hours west",
         {{"timestamp", "2024-09-03T07:04:56.250-05:30"}},
         {},
         kInstant},
        {"thirteen hours east, the next day",
         {{"timestamp", "2024-09-04T01:34:56.250+13:00"}},
         {},
         kInstant},
        {"a blank before the zone",
         {{"timestamp", "2024-09-03T14:34:56.250 +02:00"}},
         {},
         kInstant},
        {"no zone: UTC", {{"timestamp", "2024-09-03T12:34:56.250"}}, {}, kInstant},
        {"a blank for the T", {{"timestamp", "2024-09-03 12:34:56.250Z"}}, {}, kInstant},
        {"a comma before the fraction", {{"timestamp", "2024-09-03T12:34:56,25Z"}}, {}, kInstant},
        {"month and day of one digit", {{"timestamp", "2024-9-3T12:34:56.250Z"}}, {}, kInstant},
        {"whole seconds", {{"timestamp", "2024-09-03T12:34:56Z"}}, {}, kInstant - 250},
        {"minutes only", {{"timestamp", "2024-09-03T12:34Z"}}, {}, kInstant - 56'250},
        {"a source of 45 characters (a station's name)",
         {{"source", std::string(45, 'S')}},
         {},
         test::SamplePass().at(0).timeMs},
        {"no locator", {}, {"locator"}, test::SamplePass().at(0).timeMs},
        {"a frame just long enough for a message type (25 bytes)",
         {{"frame", GoodForm()["frame"].substr(0, 50)}},
         {},
         test::SamplePass().at(0).timeMs},
        {"a station's clock four minutes fast",
         {{"timestamp", "2024-09-04T00:04:22Z"}},
         {},
         kNow + 4 * 60'000},
        {"signed degrees",
         {{"longitude", "-3.25"}, {"latitude", "+45.5"}},
         {},
         test::SamplePass().at(0).timeMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh form for each row keeps one row's changes from leaking into the next.
        Form form = GoodForm();
        for (const auto& [name, value] : c.changes) form[name] = value;
        for (const std::string& name : c.leftOut) form.erase(name);
        const auto checked = Check(form);
        ASSERT_TRUE(std::holds_alternative<store::Submission>(checked))
            << std::get<std::string>(checked);
        const store::Submission& submission = std::get<store::Submission>(checked);
        EXPECT_EQ(submission.reception.timeMs, c.timeMs);
        if (c.changes.contains("source")) {
            EXPECT_EQ(submission.reception.station, c.changes.at("source"));
        }
    }
}

// Each row spoils one field of a good form; the answer names that field.
TEST(CheckSubmission, RefusesEveryBadField) {
    // The field is both the one to spoil and the name the refusal must begin with.
    struct Case {
        const char* name;
        const char* field;
        std::optional<std::string> value;  // nothing: the field is left out
    };
    // The first 40 hex digits are 20 bytes of a good frame, so the rows built on it differ from a
    // real frame only in what follows or in where it is cut.
    const std::string satelliteHeader = GoodForm()["frame"].substr(0, 40);
    // Several rows sit just past a limit whose near side is taken above: 46 characters of source
    // against 45, a 24-byte frame against 25. The overlong frame has 40 + 600 digits, 320 bytes
    // against the bound of 256. Limits on time apply after the offset: 2024-09-05T00:00:23-01:00
    // is 01:00:23Z, some 25 hours past kNow. The skew row is five minutes and one millisecond
    // ahead of kNow, while four minutes ahead is accepted.
    const Case cases[] = {
        {"no NORAD number", "noradID", std::nullopt},
        {"NORAD number of another satellite", "noradID", "25544"},
        {"NORAD number not a number", "noradID", "9999x"},
        {"NORAD number negative", "noradID", "-99999"},
        {"NORAD number huge", "noradID", "99999999999999999999"},
        {"no source", "source", std::nullopt},
        {"empty source", "source", ""},
        {"source with a line end", "source", "OK1A\nX"},
        {"source of 46 characters", "source", std::string(46, 'A')},
        {"source with blank ends", "source", " OK1A"},
        {"source not ASCII", "source", "OK1\xc3\xa1"},
        {"no timestamp", "timestamp", std::nullopt},
        {"timestamp without minutes", "timestamp", "2024-09-04T00Z"},
        {"timestamp with an offset of a day", "timestamp", "2024-09-04T00:00:22+24:00"},
        {"timestamp with a zone's name", "timestamp", "2024-09-04T00:00:22 CEST"},
        {"timestamp a day ahead by its offset", "timestamp", "2024-09-05T00:00:23-01:00"},
        {"timestamp of 30 February", "timestamp", "2024-02-30T00:00:22.000Z"},
        {"timestamp hour 24", "timestamp", "2024-09-04T24:00:00.000Z"},
        {"timestamp before 1957", "timestamp", "1956-12-31T23:59:59.999Z"},
        {"timestamp two days ahead", "timestamp", "2024-09-06T00:00:23.000Z"},
        {"timestamp past the clock's skew", "timestamp", "2024-09-04T00:05:22.001Z"},
        {"timestamp with letters in the fraction", "timestamp", "2024-09-04T00:00:22.0a0Z"},
        {"no frame", "frame", std::nullopt},
        {"empty frame", "frame", ""},
        {"frame of the address header alone", "frame", satelliteHeader.substr(0, 32)},
        {"frame too short for a message type (24 bytes)", "frame",
         GoodForm()["frame"].substr(0, 48)},
        {"frame of odd length", "frame", satelliteHeader + "A"},
        {"frame not hex", "frame", satelliteHeader + "GG"},
        {"frame with blanks", "frame", satelliteHeader + " 00"},
        {"frame longer than the bound", "frame", satelliteHeader + std::string(600, '0')},
        {"frame of another station", "frame",
         "86A240404040E0"
         "AE8AA6A840406103F000"},
        {"other locator", "locator", "JN79"},
        {"no longitude", "longitude", std::nullopt},
        {"longitude past 180", "longitude", "180.5E"},
        {"longitude with a sign and a side", "longitude", "-3W"},
        {"longitude infinite", "longitude", "infE"},
        {"longitude not a number", "longitude", "NaN"},
        {"longitude in exponent form", "longitude", "1e2E"},
        {"no latitude", "latitude", std::nullopt},
        {"latitude past 90", "latitude", "90.01N"},
        {"latitude with the wrong sides", "latitude", "45E"},
        {"azimuth past 360", "azimuth", "361"},
        {"elevation not a number", "elevation", "high"},
        {"version with a control character", "version", "1.0\x01"},
        {"version of 65 characters", "version", std::string(65, 'v')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Form form = GoodForm();
        // An empty string is still a value and is stored in the form; only nullopt removes the
        // field, so "no source" and "empty source" are different cases.
        if (c.value) {
            form[c.field] = *c.value;
        } else {
            form.erase(c.field);
        }
        const auto checked = Check(form);
        ASSERT_TRUE(std::holds_alternative<std::string>(checked));
        const std::string& reason = std::get<std::string>(checked);
        // The reason must open with the field's exact name, a colon and a blank, as in "source: ";
        // the wording after that is free to change.
        EXPECT_TRUE(reason.starts_with(std::string(c.field) + ": ")) << reason;
        // The reason has to stay on one line even when the refused value contains a line end, as
        // "OK1A\nX" does.
        EXPECT_EQ(reason.find('\n'), std::string::npos);
    }
}

// Every form SatNOGS DB's parse_datetime takes, and nothing else.
TEST(ParseSidsTime, ReadsTheFormsSatnogsDbTakes) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> ms;
    };
    // Times before 1970 are negative milliseconds, as in the 1957 row. A fraction may have up to
    // twelve digits, cut to milliseconds, but a thirteenth or a bare point is refused. Offsets run
    // to +23:59, which takes 86,340 seconds off 00:00:22 and lands on the previous day; +24:00 and
    // +01:60 are out of range. The 29th of February passes in 2024 and fails in 2023.
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", 0},
        {"1970-01-01T00:00:00.5Z", 500},
        {"2024-09-04T00:00:22.123456789Z", 1'725'408'022'123},
        {"1957-10-04T19:28:34.000Z", -386'310'686'000},
        {"2024-02-29T23:59:59.999Z", 1'709'251'199'999},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2024-09-04T00:00:22.Z", std::nullopt},
        {"2024-09-04T00:00:22.123456789012Z", 1'725'408'022'123},
        {"2024-09-04T00:00:22.1234567890123Z", std::nullopt},
        {"2024-09-04 00:00:22Z", 1'725'408'022'000},
        {"2024-9-04T00:00:22Z", 1'725'408'022'000},
        {"2024-09-04T00:00:22.500+01:00", 1'725'404'422'500},
        {"2024-09-04T00:00:22.500+0100", 1'725'404'422'500},
        {"2024-09-04T00:00:22.500", 1'725'408'022'500},
        {"2024-09-04T00:00Z", 1'725'408'000'000},
        {"2024-09-04T00:00:22+23:59", 1'725'321'682'000},
        {"2024-09-04T00:00:22+24:00", std::nullopt},
        {"2024-09-04T00:00:22+01:60", std::nullopt},
        {"2024-09-04T00:00:22+01:", std::nullopt},
        {"2024-09-04T00:00:22+1:00", std::nullopt},
        {"2024-09-04T00:00:22+010", std::nullopt},
        {"2024-09-04T00:00:60Z", std::nullopt},
        {"2024-09-04T00:00:22z", std::nullopt},
        {"2024-09-04t00:00:22Z", std::nullopt},
        {"2024-09-04T00:00:22ZZ", std::nullopt},
        {"2024-09-04T00:00:22Z ", std::nullopt},
        {"2024-09-04T000:00:22Z", std::nullopt},
        {"2024-09-04T00", std::nullopt},
        {"2024-09-04", std::nullopt},
        {"24-09-04T00:00:22Z", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Comparing the optionals covers both outcomes: two empty ones are equal, and an empty one
        // never equals a time, not even the 0 of the first row.
        EXPECT_EQ(ParseSidsTime(c.text), c.ms);
    }
}

}  // namespace
}  // namespace velkor::server
