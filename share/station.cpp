// SPDX-License-Identifier: GPL-3.0-or-later
#include "station.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "durablefile.h"
#include "settingsfile.h"
#include "trimmed.h"

namespace velkor {

namespace {

std::optional<double> ParseDegrees(const std::string& text, double limit) {
    // from_chars ignores the locale and takes neither leading blanks nor a plus sign. It must use
    // up the whole text, so "45.1N" is refused for its last letter.
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    // Written as a negated range for the sake of "nan", which from_chars accepts: it fails both
    // comparisons and so is refused.
    if (!(value >= -limit && value <= limit)) return std::nullopt;
    return value;
}

std::optional<bool> ParseYesNo(const std::string& text) {
    if (text == "yes" || text == "true" || text == "1") return true;
    if (text == "no" || text == "false" || text == "0") return false;
    return std::nullopt;
}

// Shortest text that reads back as the same number, in any locale.
std::string DegreesText(double value) {
    // The shortest form of a double has at most 24 characters, so 32 always hold it.
    char text[32];
    return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

// One "key = value" line into `station`; false when it is not understood.
bool TakeLine(Station& station, const std::string& key, const std::string& value) {
    // Values are stored before they are judged. That does no harm, as ReadStation throws on false
    // and drops the half-filled station.
    if (key == "callsign") {
        station.callsign = value;
        return !value.empty() && value.find_first_of(" \t") == std::string::npos;
    }
    // The assignment yields the optional, and bool asks whether it holds a value, not what the
    // value is: latitude 0 is understood.
    if (key == "latitude") return bool(station.latitude = ParseLatitude(value));
    if (key == "longitude") return bool(station.longitude = ParseLongitude(value));
    if (key == "norad") return bool(station.norad = ParseNorad(value));
    if (key == "server") {
        // Each server line adds one, while for the other keys a repeated line replaces the earlier
        // value.
        station.servers.push_back(value);
        return IsServerUrl(value);
    }
    if (key == "submit_while_listening") {
        const auto yes = ParseYesNo(value);
        station.submitWhileListening = yes.value_or(false);
        return yes.has_value();
    }
    return false;
}

}  // namespace

std::string DefaultStationPath() {
    return UserConfigPath("station.conf");
}

Station ReadStation(const std::string& path) {
    Station station;
    std::string text;
    try {
        text = ReadSettingsText(path);
    } catch (const std::system_error& error) {
        // A missing file is the normal state before the first WriteStation, not a failure; any
        // other error is reported with the path.
        if (error.code().value() == ENOENT) return station;
        throw StationError(path + ": " + std::strerror(error.code().value()));
    }
    const auto notUnderstood = [&path](int line, const std::string& what) {
        return StationError(path + ":" + std::to_string(line) + ": not understood: " + what);
    };
    try {
        // The StationError thrown inside the callback passes the handler below, which takes only
        // lines that could not be split into key and value.
        ForEachSettingLine(text, [&](const SettingLine& setting) {
            if (!TakeLine(station, setting.key, setting.value)) {
                throw notUnderstood(setting.line, setting.text);
            }
        });
    } catch (const SettingsLineError& error) {
        throw notUnderstood(error.Line(), error.Text());
    }
    return station;
}

void WriteStation(const std::string& path, const Station& station) {
    // The file is built anew from `station` alone, so comments and lines added by hand do not
    // survive. Unset values are left out, and ReadStation then finds them unset again.
    std::ostringstream text;
    text << "# The receiving station, as the servers it shares frames with publish it.\n";
    if (!station.callsign.empty()) text << "callsign = " << station.callsign << '\n';
    if (station.latitude) text << "latitude = " << DegreesText(*station.latitude) << '\n';
    if (station.longitude) text << "longitude = " << DegreesText(*station.longitude) << '\n';
    if (station.norad) text << "norad = " << *station.norad << '\n';
    for (const std::string& server : station.servers) text << "server = " << server << '\n';
    text << "submit_while_listening = " << (station.submitWhileListening ? "yes" : "no") << '\n';

    std::error_code error;
    // A bare file name has no parent folder, so nothing is created and `error` stays clear. A
    // folder that already exists is no error either.
    const auto folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, error);
    if (error) throw StationError(folder.string() + ": " + error.message());
    if (const std::string why = ReplaceFileDurably(path, text.str()); !why.empty()) {
        throw StationError(path + ": " + why);
    }
}

std::vector<std::string> MissingForSubmission(const Station& station) {
    std::vector<std::string> missing;
    if (station.callsign.empty()) missing.emplace_back("callsign");
    // Latitude and longitude count as one item, since half a position is of no use.
    if (!station.latitude || !station.longitude) missing.emplace_back("location");
    if (!station.norad) missing.emplace_back("NORAD number");
    return missing;
}

std::optional<double> ParseLatitude(const std::string& text) {
    return ParseDegrees(text, 90);
}

std::optional<double> ParseLongitude(const std::string& text) {
    return ParseDegrees(text, 180);
}

std::optional<std::uint32_t> ParseNorad(const std::string& text) {
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // For an unsigned type from_chars refuses a minus sign, and it reports overflow: 4294967296 is
    // refused, 4294967295 taken. Zero is refused too, so a number that is present is never 0.
    if (text.empty() || error != std::errc() || stop != end || value == 0) return std::nullopt;
    return value;
}

std::optional<std::pair<double, double>> ParseLocation(const std::string& text) {
    const auto comma = text.find(',');
    if (comma == std::string::npos) return std::nullopt;
    // Trimmed because ParseDegrees refuses blanks: "45.1, 3.2" gives 45.1 and 3.2. The split is at
    // the first comma, so a second one ends up in the longitude and makes it fail.
    const auto latitude = ParseLatitude(std::string(Trimmed(text.substr(0, comma))));
    const auto longitude = ParseLongitude(std::string(Trimmed(text.substr(comma + 1))));
    if (!latitude || !longitude) return std::nullopt;
    return std::pair{*latitude, *longitude};
}

bool IsServerUrl(const std::string& text) {
    for (const std::string_view scheme : {"http://", "https://"}) {
        if (text.starts_with(scheme) && text.size() > scheme.size() &&
            text.find_first_of(" \t\r\n") == std::string::npos) {
            return text[scheme.size()] != '/';
        }
    }
    return false;
}

}  // namespace velkor
