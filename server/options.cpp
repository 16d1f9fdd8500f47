// SPDX-License-Identifier: GPL-3.0-or-later
#include "options.h"

#include <charconv>
#include <cstdlib>
#include <system_error>

#include "settingsfile.h"

namespace velkor::server {

// Turns a settings file and the command line into one checked Settings. ParseSettings looks for
// --config first and has ReadConfig apply that file line by line, then applies the command line's
// options; both ways end in Apply, so a name means the same in either place. Single values are
// overwritten by the later source, while satellites, members, notify URLs and mail recipients add
// up. Checks that need the whole picture, and defaults built from other settings, wait until both
// sources are in. Bad input ends in a UsageError. An option added to Apply needs its line in this
// text too.
const char* const kUsage =
    "Usage: velkor-server [--listen ADDRESS:PORT] [--db FILE] [--norad N]... [--config FILE]\n"
    "  --listen ADDRESS:PORT   where to serve (default 127.0.0.1:8073)\n"
    "  --db FILE               the SQLite database (default ~/.local/share/velkor/server.db)\n"
    "  --norad N               a satellite whose frames are taken (repeatable; at least one)\n"
    "  --rate-per-source R/B   submissions a second and burst per callsign and address\n"
    "                          (default 20/5000)\n"
    "  --rate-per-address R/B  the same per sending address (default 100/20000)\n"
    "  --new-callsigns-per-day N  callsigns not heard before an address may bring in a day\n"
    "                          (default 100)\n"
    "  --clock-skew-minutes N  how far ahead of this clock a reception may be (default 5)\n"
    "  --max-request-bytes N   largest request body taken (default 8192)\n"
    "  --threads N             requests served at once (default 256)\n"
    "  --trust-forwarded-for   take the sender's address from a reverse proxy's header\n"
    "  --limits FILE           the limits values are judged by, over the built-in ones\n"
    "  --silence-hours N       not hearing the satellite this long is an event (default 12)\n"
    "  --session-hours N       how long a member stays signed in (default 12)\n"
    "  --notify URL            tell the team of red alarms and silences: a webhook\n"
    "                          (http://, https://) or e-mail (smtp://, smtps://); repeatable\n"
    "  --notify-mail-to ADDRESS  whom the e-mails go to (repeatable)\n"
    "  --notify-mail-from ADDRESS  whom they come from (default velkor-server@localhost)\n"
    "  --dashboard-url URL     the dashboard's address in a notice (default http://LISTEN/)\n"
    "  --config FILE           read `key = value` lines of these names first\n"
    "                          (also `member = NAME HASH`, `limits = FILE` ...)\n"
    "       velkor-server --add-member NAME\n"
    "  asks for NAME's password twice, without echo, and prints its `member =` line\n";

namespace {

// The type comes from `low` and `high`, so the bounds at the call also decide how the text is
// parsed: 1 and 1024 make it an int, 0.001 and 1e6 a double.
template <typename Number>
Number NumberOf(std::string_view key, std::string_view text, Number low, Number high) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use, so the test on `end` is what refuses
    // "12x", or "1.5" for an int. A number too big for the type comes back as an error and not as
    // a wrapped value.
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        throw UsageError(std::string(key) + ": not a number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ": " + std::string(text));
    }
    return value;
}

// Splits at the first slash: "20/5000" becomes 20 a second with a burst of 5000. In "20/50/0" the
// second part is "50/0", which NumberOf refuses.
Rate RateOf(std::string_view key, std::string_view text) {
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) throw UsageError(std::string(key) + ": not RATE/BURST");
    return {NumberOf(key, text.substr(0, slash), 0.001, 1e6),
            NumberOf(key, text.substr(slash + 1), 1.0, 1e7)};
}

void Listen(ServerOptions& options, std::string_view text) {
    // The last colon, because an IPv6 address has colons of its own: "[::1]:8073" splits into
    // "[::1]" and "8073".
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) throw UsageError("listen: not ADDRESS:PORT");
    std::string_view host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);  // [::1]:8073
    }
    options.host = host;
    // Port 0 is let through: TelemetryServer::Bind then takes any free port.
    options.port = NumberOf("listen", text.substr(colon + 1), 0, 65535);
}

// Keys that may stand on the command line without a value. ParseSettings must know them
// beforehand, or it would take the next argument as their value.
bool IsFlag(std::string_view key) {
    return key == "trust-forwarded-for";
}

void Apply(Settings& settings, std::string_view key, std::string_view value) {
    ServerOptions& server = settings.server;
    if (key == "listen") {
        Listen(server, value);
    } else if (key == "db") {
        settings.database = value;
    } else if (key == "norad") {
        server.rules.norads.insert(NumberOf(key, value, 1, 999'999'999));
    } else if (key == "rate-per-source") {
        server.perSource = RateOf(key, value);
    } else if (key == "rate-per-address") {
        server.perAddress = RateOf(key, value);
    } else if (key == "new-callsigns-per-day") {
        server.newCallsignsPerDay = NumberOf(key, value, 1, 10'000'000);
    } else if (key == "clock-skew-minutes") {
        server.rules.clockSkewMinutes = NumberOf(key, value, 0, 24 * 60);
    } else if (key == "max-request-bytes") {
        // The type is named here because the int bounds would otherwise make NumberOf parse an
        // int.
        server.maxRequestBytes = NumberOf<std::size_t>(key, value, 256, 1 << 20);
    } else if (key == "threads") {
        server.threads = NumberOf(key, value, 1, 1024);
    } else if (key == "member") {
        const auto member = MemberOf(value);
        if (!member) {
            throw UsageError(
                "member: not `NAME HASH` with the hash velkor-server --add-member "
                "prints");
        }
        // Members pile up across the file and the command line, so a name given once in each is
        // refused as well; the later one does not replace the earlier.
        for (const Member& other : server.members) {
            if (other.name == member->name) throw UsageError("member: twice: " + member->name);
        }
        server.members.push_back(*member);
    } else if (key == "session-hours") {
        server.sessionHours = NumberOf(key, value, 1, 24 * 30);
    } else if (key == "add-member") {
        if (!IsMemberName(value)) {
            throw UsageError("add-member: a name of 1 to 32 letters, digits, '.', '_' or '-'");
        }
        // Setting this makes ParseSettings return before it asks for a satellite.
        settings.addMember = std::string(value);
    } else if (key == "notify") {
        if (!IsNotifyUrl(std::string(value))) {
            throw UsageError("notify: not an http://, https://, smtp:// or smtps:// URL");
        }
        server.notify.urls.emplace_back(value);
    } else if (key == "notify-mail-to") {
        server.notify.mailTo.emplace_back(value);
    } else if (key == "notify-mail-from") {
        server.notify.mailFrom = value;
    } else if (key == "dashboard-url") {
        server.notify.dashboardUrl = value;
    } else if (key == "silence-hours") {
        server.silenceHours = NumberOf(key, value, 1, 24 * 366);
    } else if (key == "limits") {
        // LoadServerLimits looks only at whether a name was set, so an empty one would not count
        // as "none" there.
        if (value.empty()) throw UsageError("limits: needs a file name");
        settings.limits = std::string(value);
    } else if (key == "trust-forwarded-for") {
        // Any other text means off and is no error, so `--trust-forwarded-for=false` undoes a
        // `true` from the file.
        server.trustForwardedFor = value == "true" || value == "yes" || value == "1";
    } else {
        throw UsageError("unknown setting: " + std::string(key));
    }
}

void ReadConfig(Settings& settings, const std::string& path) {
    std::string text;
    try {
        text = ReadSettingsText(path);
    } catch (const std::system_error&) {
        throw UsageError("cannot read " + path);
    }
    // Puts the place in front of a message, such as "server.conf:3: listen: not ADDRESS:PORT".
    const auto at = [&path](int line) { return path + ":" + std::to_string(line) + ": "; };
    try {
        ForEachSettingLine(text, [&](const SettingLine& setting) {
            try {
                Apply(settings, setting.key, setting.value);
            } catch (const UsageError& error) {
                // Apply knows nothing of lines, so its error is thrown anew with the line added
                // here.
                throw UsageError(at(setting.line) + error.what());
            }
        });
    } catch (const SettingsLineError& error) {
        throw UsageError(at(error.Line()) + error.what());
    }
}

}  // namespace

std::string DefaultDatabase() {
    // A variable that is set but empty counts as unset. With neither variable the path starts at
    // ".", the working directory.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) {
        return std::string(data) + "/velkor/server.db";
    }
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/velkor/server.db";
}

Settings ParseSettings(std::span<const std::string_view> args) {
    Settings settings;
    // The file first, wherever --config stands, so that the command line wins.
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Both spellings are taken, and the last --config wins. Only one file is read.
        if (args[i] == "--config" && i + 1 < args.size()) settings.config = args[i + 1];
        if (args[i].starts_with("--config=")) settings.config = args[i].substr(9);
    }
    if (!settings.config.empty()) ReadConfig(settings, settings.config);
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view arg = args[i];
        // Returns at once, so with `help` set the satellite check and the defaults below have not
        // run.
        if (arg == "--help" || arg == "-h") {
            settings.help = true;
            return settings;
        }
        if (!arg.starts_with("--")) throw UsageError("unexpected argument: " + std::string(arg));
        arg.remove_prefix(2);
        std::string_view key = arg, value;
        // Cut at the first '=', so a value may hold more of them, as a URL with a query does.
        if (const auto equals = arg.find('='); equals != std::string_view::npos) {
            key = arg.substr(0, equals);
            value = arg.substr(equals + 1);
        } else if (IsFlag(key)) {
            value = "true";
        } else if (i + 1 < args.size()) {
            // Steps over the value, so that the loop does not read it as an option.
            value = args[++i];
        } else {
            throw UsageError("--" + std::string(key) + " needs a value");
        }
        // Already read before this loop. Apply has no such key and would call it unknown, which is
        // also what happens to a `config` line inside the file.
        if (key == "config") continue;
        Apply(settings, key, value);
    }
    if (settings.addMember) return settings;
    if (settings.server.rules.norads.empty()) {
        throw UsageError("no satellite: give its NORAD number with --norad N");
    }
    if (settings.database.empty()) settings.database = DefaultDatabase();
    NotifySettings& notify = settings.server.notify;
    for (const std::string& url : notify.urls) {
        if (url.starts_with("smtp") && notify.mailTo.empty()) {
            throw UsageError("notify: an e-mail needs notify-mail-to ADDRESS");
        }
    }
    if (notify.dashboardUrl.empty()) {
        const std::string& host = settings.server.host;
        notify.dashboardUrl = "http://" +
                              (host.find(':') != std::string::npos ? "[" + host + "]" : host) +
                              ":" + std::to_string(settings.server.port) + "/";
    }
    return settings;
}

// ParseSettings keeps only the file's name, so a missing or bad limits file shows up here and not
// while the options are read.
LimitsTable LoadServerLimits(const Settings& settings) {
    // Not the user's limits file of the desktop programs: a server judges by
    // what its own settings name, whoever runs it.
    if (!settings.limits) return LimitsTable();
    return LoadLimits(settings.limits);
}

}  // namespace velkor::server
