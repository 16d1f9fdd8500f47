// SPDX-License-Identifier: GPL-3.0-or-later
#include "station.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "fixtures.h"

namespace velkor {
namespace {

using test::ReadFileText;
using test::TempDir;

// Exercises how station settings are read from text, written back and found on disk, and how a
// typed location and a server URL are judged. The reading tests mostly run alike: WriteText puts
// the text into a fresh temporary folder and returns its path, ReadStation takes that path, and
// either the fields or the whole StationError text are compared. The writing tests go through
// WriteStation and then look at the file itself or read it back. The tests share no objects, but
// the one for the default path changes the environment of the process.
std::string WriteText(const TempDir& dir, const std::string& text) {
    return dir.Write("station.conf", test::ByteVector(text.begin(), text.end()));
}

TEST(ReadStation, EveryKeyCommentsAndBlankLines) {
    const TempDir dir;
    // The text mixes the forms a line may take: spaces around the equals sign or none, an indent,
    // and a carriage return before the newline, which must not end up in the value.
    const Station station = ReadStation(WriteText(dir,
                                                  "# my station\n"
                                                  "\n"
                                                  "callsign = PA3XYZ/P\n"
                                                  "  latitude=52.25\r\n"
                                                  "longitude = -4.5\n"
                                                  "norad = 99999\n"
                                                  "server = https://db.example.org/api/telemetry/\n"
                                                  "server = http://127.0.0.1:8080/sids\n"
                                                  "submit_while_listening = yes\n"));
    EXPECT_EQ(station.callsign, "PA3XYZ/P");
    // Exact comparison works here because 52.25 and -4.5 have exact binary forms.
    EXPECT_EQ(station.latitude, 52.25);
    EXPECT_EQ(station.longitude, -4.5);
    EXPECT_EQ(station.norad, 99999u);
    // A repeated server key adds to the list in file order; the second line does not replace the
    // first.
    EXPECT_EQ(station.servers, (std::vector<std::string>{"https://db.example.org/api/telemetry/",
                                                         "http://127.0.0.1:8080/sids"}));
    EXPECT_TRUE(station.submitWhileListening);
    EXPECT_TRUE(MissingForSubmission(station).empty());
}

TEST(ReadStation, AMissingFileIsAnEmptyStation) {
    const TempDir dir;
    const Station station = ReadStation(dir.File("nothing.conf"));
    // Latitude and longitude are reported together as one "location", and the order of the names
    // is fixed. An empty server list is not reported as missing.
    EXPECT_EQ(MissingForSubmission(station),
              (std::vector<std::string>{"callsign", "location", "NORAD number"}));
    EXPECT_TRUE(station.servers.empty());
    EXPECT_FALSE(station.submitWhileListening);
}

TEST(ReadStation, ALineNotUnderstoodNamesFileAndLine) {
    // Each row breaks one rule: a value just past its range (91, 180.5), a decimal comma, trailing
    // characters (12x), an empty value, an unknown key. The nan row needs a check of its own kind,
    // since a test such as x < -90 || x > 90 is false for NaN and would let it through.
    const struct {
        const char* line;
    } cases[] = {
        {"latitude = 91"},     {"longitude = 180.5"},
        {"latitude = 52,1"},   {"norad = 0"},
        {"norad = -5"},        {"norad = 12x"},
        {"callsign ="},        {"callsign = PA3 XYZ"},
        {"server = ftp://x/"}, {"server = http:///x"},
        {"colour = blue"},     {"just words"},
        {"latitude = nan"},    {"submit_while_listening = maybe"},
    };
    for (const auto& row : cases) {
        const TempDir dir;
        const std::string path = WriteText(dir, std::string("callsign = A1B\n") + row.line + "\n");
        try {
            ReadStation(path);
            // ADD_FAILURE does not leave the loop, so one accepted row does not hide the rows
            // after it.
            ADD_FAILURE() << "accepted: " << row.line;
        } catch (const StationError& error) {
            EXPECT_EQ(std::string(error.what()), path + ":2: not understood: " + row.line);
        }
    }
}

TEST(ReadStation, TheFirstLineNotUnderstoodIsTheOneNamed) {
    const TempDir dir;
    const std::string path = WriteText(dir, "callsign = A1B\nnorad = 0\njust words\n");
    try {
        ReadStation(path);
        ADD_FAILURE() << "accepted";
    } catch (const StationError& error) {
        EXPECT_EQ(std::string(error.what()), path + ":2: not understood: norad = 0");
    }
}

TEST(ReadStation, AnUnreadableFileIsAnError) {
    const TempDir dir;
    // Linux lets a folder be opened for reading and fails only at the read, so checking the open
    // is not enough. The result must also differ from that of a missing file, which gives an empty
    // station.
    EXPECT_THROW(ReadStation(dir.Path().string()), StationError);  // a folder
}

TEST(WriteStation, ReadsBackTheSameAndMakesItsFolder) {
    const TempDir dir;
    Station station;
    station.callsign = "DL1ABC";
    station.latitude = -33.8688;
    // Seven significant digits: a stream with its default precision of six would write 151.209,
    // and the exact comparison after reading back would fail.
    station.longitude = 151.2093;
    station.norad = 12345;
    station.servers = {"http://127.0.0.1:1/a", "https://team.example/sids"};
    station.submitWhileListening = true;
    const std::string path = dir.File("config/velkor/station.conf");
    WriteStation(path, station);
    const Station back = ReadStation(path);
    EXPECT_EQ(back.callsign, station.callsign);
    EXPECT_EQ(back.latitude, station.latitude);
    EXPECT_EQ(back.longitude, station.longitude);
    EXPECT_EQ(back.norad, station.norad);
    EXPECT_EQ(back.servers, station.servers);
    EXPECT_TRUE(back.submitWhileListening);
    // Nothing but the file itself is left in its folder.
    EXPECT_EQ(test::FilesIn(dir.File("config/velkor")), std::set<std::string>{"station.conf"});
}

TEST(WriteStation, AFolderThatCannotBeMadeIsAnError) {
    const TempDir dir;
    const std::string file = WriteText(dir, "callsign = OLD1\n");
    Station station;
    station.callsign = "NEW1";
    // The path runs through a regular file, so no folder can be created beneath it. The failure
    // must reach the caller and leave that file's text as it was.
    EXPECT_THROW(WriteStation(file + "/velkor/station.conf", station), StationError);
    EXPECT_EQ(ReadFileText(file), "callsign = OLD1\n");
}

TEST(DefaultStationPath, ConfigHomeElseHome) {
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    // The value is copied because setenv may invalidate the pointer from getenv. Afterwards the
    // pointer is compared with null but not read through.
    const std::string saved = savedConfig != nullptr ? savedConfig : "";
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(DefaultStationPath(), "/cfg/velkor/station.conf");
    ::setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
    ::setenv("HOME", "/home/op", 1);
    // A relative XDG_CONFIG_HOME counts as unset, so the path falls back to .config under HOME.
    EXPECT_EQ(DefaultStationPath(), "/home/op/.config/velkor/station.conf");
    // Unset and empty are different states, so a variable that was absent is removed again and not
    // set to "".
    if (savedConfig != nullptr) {
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

TEST(ParseLocation, LatitudeCommaLongitude) {
    // The limits themselves are allowed (90 and -180), as is a space after the comma. A missing
    // half, another separator or a number out of range gives no location at all.
    const struct {
        const char* text;
        std::optional<std::pair<double, double>> location;
    } cases[] = {
        {"52.1,4.3", std::pair{52.1, 4.3}},
        {"-33.5, 151", std::pair{-33.5, 151.0}},
        {"90,-180", std::pair{90.0, -180.0}},
        {"91,4", std::nullopt},
        {"52.1", std::nullopt},
        {"52.1;4.3", std::nullopt},
        {"a,b", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : cases) EXPECT_EQ(ParseLocation(row.text), row.location) << row.text;
}

TEST(IsServerUrl, HttpAndHttpsWithAHost) {
    const struct {
        const char* text;
        bool url;
    } cases[] = {
        {"https://db.example.org/api/telemetry/", true},
        {"http://127.0.0.1:8080/", true},
        {"http://[::1]:8080/sids", true},
        {"https://", false},
        {"http:///path", false},
        {"ftp://host/", false},
        {"db.example.org", false},
        {"http://host/with space", false},
    };
    for (const auto& row : cases) EXPECT_EQ(IsServerUrl(row.text), row.url) << row.text;
}

}  // namespace
}  // namespace velkor
