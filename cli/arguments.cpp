// SPDX-License-Identifier: GPL-3.0-or-later
#include "arguments.h"

#include <functional>
#include <optional>

#include "station.h"

namespace velkor {

// Turns the command line of velkor-dump into a DumpOptions, or throws UsageError with a single
// message. ParseArguments makes one pass over the arguments to collect values, then checks which
// of them go together, in separate branches for health, live and capture runs. Both stages report
// through the same note, which keeps only the first problem, so nothing is thrown until the whole
// line has been read and a later --help can still win. The submit settings are gathered apart and
// join the options only when --submit was given.
const char* const kSynopsis =
    "Usage: velkor-dump [--format=text|csv|json] CAPTURE\n"
    "       velkor-dump --format=csv CAPTURE...\n"
    "       velkor-dump --write-hex CAPTURE\n"
    "       velkor-dump --listen HOST:PORT|DEVICE[:BAUD] [--record CAPTURE]\n"
    "                   [--format=text|csv|json] [--submit [URL]...]\n"
    "       velkor-dump --submit [URL]... [--dry-run] CAPTURE...\n"
    "       velkor-dump --events [--format=text|csv|json] [--limits FILE] CAPTURE...\n"
    "       velkor-dump --check [--limits FILE] CAPTURE...\n";

// Nothing ties this text to the parser: an option added to or changed in ParseArguments or
// TakeSubmitOption has to be changed here and in kSynopsis by hand. The leading newline leaves a
// blank line when it is printed after kSynopsis, which ends its own last line.
const char* const kOptionsHelp =
    "\n"
    "Decodes a VELKOR KISS capture (.kss) the way the velkor-decoder window does.\n"
    "\n"
    "  --format=text  the file summary, then for each frame the texts the window\n"
    "                 shows, top to bottom (the default)\n"
    "  --format=csv   one row per satellite frame: reception time, message type,\n"
    "                 every telemetry value in engineering units, the frame in hex;\n"
    "                 several captures are merged in reception-time order, a frame\n"
    "                 that more of them hold shown once with their count\n"
    "  --format=json  JSON Lines: the state of every control of the window after\n"
    "                 the Open and after each step of the frame selector\n"
    "  --write-hex    write CAPTURE's frames to NAME.HEX in the current directory,\n"
    "                 as the window's \"Write .HEX file\" does\n"
    "  --listen HOST:PORT, --listen DEVICE[:BAUD]\n"
    "                 receive live from a KISS modem over TCP ([IPV6]:PORT for an\n"
    "                 IPv6 address) or a serial TNC (9600 baud unless given), until\n"
    "                 SIGINT or SIGTERM; each satellite frame is printed as it\n"
    "                 arrives: text as the frames of --format=text, csv as its rows,\n"
    "                 json as one object per row; a lost modem is tried again\n"
    "  --record CAPTURE\n"
    "                 with --listen: append every frame received to CAPTURE, each\n"
    "                 behind its reception time, as the window opens it\n"
    "  --submit [URL]...\n"
    "                 share the satellite's frames with SiDS servers (the URLs\n"
    "                 given, else station.conf's servers, else SatNOGS DB): those of\n"
    "                 each CAPTURE, or with --listen those of the recording as they\n"
    "                 come; each server goes on where it stopped accepting, and a\n"
    "                 server that is down is tried again every 2 s to 5 min\n"
    "  --dry-run      with --submit: print the requests, send nothing\n"
    "  --source CALL, --location LAT,LON, --norad N\n"
    "                 the station's callsign, location in degrees, and the\n"
    "                 satellite's NORAD number, over those of station.conf\n"
    "  --station FILE the station's settings (default\n"
    "                 ~/.config/velkor/station.conf)\n"
    "  --events       the satellite's health events in the captures' frames, in\n"
    "                 reception-time order: a value entering or leaving its yellow\n"
    "                 or red limits, a reboot, the frame counter going back or\n"
    "                 jumping, the satellite's clock drifting; a line (text), a row\n"
    "                 (csv) or an object (json) each\n"
    "  --check        judge the latest value of every field, as a monitoring plugin:\n"
    "                 one line, exit status 0 OK, 1 WARNING, 2 CRITICAL, 3 UNKNOWN\n"
    "  --limits FILE  with --events or --check: the limits values are judged by,\n"
    "                 over the built-in ones (default ~/.config/velkor/limits.conf\n"
    "                 when there is one)\n"
    "  --help         show this text\n"
    "\n"
    "Exit status: 0 when no failure was reported, 1 when one was (its message on\n"
    "standard error), 2 for a wrong command line; --check as said above.\n";

namespace {

// The match is exact and case-sensitive: "csv" is a format, "CSV" and an empty name give nullopt,
// which ParseArguments reports as an unknown format.
std::optional<DumpFormat> FormatNamed(std::string_view name) {
    if (name == "text") return DumpFormat::Text;
    if (name == "csv") return DumpFormat::Csv;
    if (name == "json") return DumpFormat::Json;
    return std::nullopt;
}

// Takes `arg` when it is an option of --submit, its value from `value`;
// false when it is none of them.
template <typename Value, typename Note>
bool TakeSubmitOption(std::string_view arg, const Value& value, SubmitRequest& submit,
                      const Note& note) {
    // The value passed in is valueOf of ParseArguments: nullopt means that arg is another option,
    // so the chain goes on, while an empty string means this option came without a usable value. A
    // bare --source at the end is noted there first as needing a value, and the note about the
    // callsign is then dropped.
    if (auto source = value(arg, "--source")) {
        if (source->empty()) note("--source needs a callsign");
        submit.source = std::move(*source);
    } else if (auto location = value(arg, "--location")) {
        // A location that cannot be parsed leaves the field empty and is noted, so it ends in a
        // UsageError rather than a run without it. Given twice, the later value replaces the
        // earlier, as with the other options here.
        submit.location = ParseLocation(*location);
        if (!submit.location) note("--location needs LAT,LON in degrees (52.1,-4.3)");
    } else if (auto norad = value(arg, "--norad")) {
        submit.norad = ParseNorad(*norad);
        if (!submit.norad) note("--norad needs the satellite's NORAD catalogue number");
    } else if (auto station = value(arg, "--station")) {
        submit.stationPath = std::move(*station);
        if (submit.stationPath.empty()) note("--station needs a file name");
    } else if (arg == "--dry-run") {
        submit.dryRun = true;
    } else {
        // Nothing has been consumed at this point, so the caller can go on trying arg against its
        // remaining options.
        return false;
    }
    return true;
}

// Every mode but Events gives "--check", so it is to be asked only once a mode other than None is
// set, as ParseArguments does before CheckHealth.
const char* HealthOption(HealthMode mode) {
    return mode == HealthMode::Events ? "--events" : "--check";
}

// --events and --check read capture files, nothing else.
void CheckHealth(const DumpOptions& options, bool formatGiven,
                 const std::function<void(std::string)>& note) {
    const std::string option = HealthOption(options.health);
    if (options.listen) note(option + " reads capture files, not --listen");
    if (options.submit) note(option + " sends nothing: not with --submit");
    if (options.writeHex) note(option + " writes no .HEX file");
    if (!options.record.empty()) note("--record needs --listen");
    // Only --check refuses a format, since its answer is a single line; --events takes any of the
    // three.
    if (options.health == HealthMode::Check && formatGiven) note("--check prints no format");
    if (options.captures.empty()) note("no capture file given");
}

// Expects options.submit to be set, as it is dereferenced below. Called before the general checks
// of ParseArguments, so its more specific messages are the ones reported.
void CheckSubmit(const DumpOptions& options, bool formatGiven,
                 const std::function<void(std::string)>& note) {
    if (options.listen) {
        if (options.record.empty()) {
            note("--submit with --listen needs --record CAPTURE: the recording is what is sent");
        }
        if (options.submit->dryRun) note("--dry-run takes capture files, not --listen");
        // Stops here because a live run needs no capture file and may print in a chosen format
        // beside sending. Capture files and --write-hex are refused by the --listen branch of
        // ParseArguments.
        return;
    }
    if (options.writeHex) note("--submit writes no .HEX file");
    if (formatGiven) note("--submit prints no format");
    if (options.captures.empty()) note("--submit needs a capture file, or --listen");
}

}  // namespace

DumpOptions ParseArguments(std::span<const std::string_view> args) {
    constexpr std::string_view kFormatOption = "--format=";
    DumpOptions options;
    std::vector<std::string> captures;
    std::optional<std::string> problem;  // the first one; --help anywhere still wins
    // The order of the calls is the order of precedence: "--format=xml --bogus" reports the format
    // and not the unknown option.
    const auto note = [&problem](std::string what) {
        if (!problem) problem = std::move(what);
    };
    bool formatGiven = false;
    bool optionsEnded = false;
    bool listenGiven = false;
    bool recordGiven = false;
    bool submitGiven = false;
    SubmitRequest submit;
    // An option's value, from "--name=VALUE" or the argument after "--name".
    std::size_t next = 0;
    // Expects that arg is already known to be name or name=VALUE. For "--record=a.kss" it skips
    // the 8 characters of the name and the equals sign and gives "a.kss"; for a bare "--record" it
    // takes the next argument and moves next past it, so the main loop does not see that one
    // again. The argument is taken even with a leading dash, which lets "--location -33.9,18.4"
    // work.
    const auto value = [&](std::string_view arg,
                           std::string_view name) -> std::optional<std::string> {
        if (arg.size() > name.size()) return std::string(arg.substr(name.size() + 1));
        if (next < args.size()) return std::string(args[next++]);
        return std::nullopt;
    };
    // The equals sign is required so that "--stationary" is not taken for --station. Indexing is
    // within bounds, as an arg that starts with name without being equal to it is longer.
    const auto named = [](std::string_view arg, std::string_view name) {
        return arg == name || (arg.starts_with(name) && arg[name.size()] == '=');
    };
    const auto valueOf = [&](std::string_view arg,
                             std::string_view name) -> std::optional<std::string> {
        if (!named(arg, name)) return std::nullopt;
        if (auto given = value(arg, name)) return given;
        note(std::string(name) + " needs a value");
        // Empty rather than nullopt, so that the option still counts as recognised and is not
        // reported as unknown.
        return std::string();
    };
    while (next < args.size()) {
        const std::string_view arg = args[next++];
        // A lone "-" is too short to be an option and counts as a capture name, as does anything
        // after "--", even "--help".
        const bool isOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
        // URLs are sorted out by their form, not by their place: they may stand before --submit or
        // among the captures. Whether --submit was there at all is checked after the loop.
        if (!isOption && IsServerUrl(std::string(arg))) {
            submit.servers.emplace_back(arg);
        } else if (!isOption) {
            if (arg.empty()) note("empty capture file name");
            options.captures.emplace_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--write-hex") {
            options.writeHex = true;
        } else if (arg == "--events" || arg == "--check") {
            // Repeating the same mode is harmless; only the two together are refused.
            const HealthMode mode = arg == "--events" ? HealthMode::Events : HealthMode::Check;
            if (options.health != HealthMode::None && options.health != mode) {
                note("--events and --check: one at a time");
            }
            options.health = mode;
        } else if (auto limits = valueOf(arg, "--limits")) {
            if (limits->empty()) note("--limits needs a file name");
            options.limits = std::move(*limits);
        } else if (arg == "--submit") {
            // Takes no value of its own, as the URLs are picked up as plain arguments;
            // "--submit=URL" is an unknown option.
            submitGiven = true;
        } else if (TakeSubmitOption(arg, valueOf, submit, note)) {
        } else if (named(arg, "--listen")) {
            if (listenGiven) note("--listen is given once: one modem per run");
            listenGiven = true;
            if (const auto endpoint = value(arg, "--listen")) {
                try {
                    // The exception becomes a note, as throwing here would keep a later --help
                    // from being seen.
                    options.listen = ParseEndpoint(*endpoint);
                } catch (const EndpointError& error) {
                    note(error.what());
                }
            } else {
                note("--listen needs HOST:PORT or a device");
            }
        } else if (named(arg, "--record")) {
            if (recordGiven) note("--record is given once: one capture per run");
            recordGiven = true;
            options.record = value(arg, "--record").value_or("");
            if (options.record.empty()) note("--record needs a file name");
        } else if (arg.starts_with(kFormatOption)) {
            // The format has to be joined with an equals sign: "--format csv" does not match the
            // prefix and is reported as an unknown option.
            const std::string_view name = arg.substr(kFormatOption.size());
            if (const auto format = FormatNamed(name)) {
                options.format = *format;
            } else {
                note("unknown format '" + std::string(name) + "' (text, csv or json)");
            }
            formatGiven = true;
        } else {
            note("unknown option '" + std::string(arg) + "'");
        }
    }
    // Returns before any problem is thrown and before the submit settings are moved, so with help
    // set the other fields may be incomplete.
    if (options.help) return options;
    // From here on submit is moved from when --submit was given; the checks below read it only
    // when it was not.
    if (submitGiven) options.submit = std::move(submit);
    // Health runs return from this branch, so the limit of one capture at a time further down does
    // not apply to them.
    if (options.health != HealthMode::None) {
        if (!submitGiven && !submit.servers.empty()) note("a server URL needs --submit");
        CheckHealth(options, formatGiven, note);
        if (problem) throw UsageError(*problem);
        return options;
    }
    if (options.limits) note("--limits needs --events or --check");
    if (submitGiven) {
        CheckSubmit(options, formatGiven, note);
    } else if (!submit.servers.empty()) {
        note("a server URL needs --submit");
    } else if (submit.dryRun || submit.source || submit.location || submit.norad ||
               !submit.stationPath.empty()) {
        note("--dry-run, --source, --location, --norad and --station need --submit");
    }
    // Returns before the checks below, which demand a capture file.
    if (listenGiven) {
        if (!options.captures.empty()) note("--listen reads no capture file");
        if (options.writeHex) note("--listen writes no .HEX file");
        if (problem) throw UsageError(*problem);
        return options;
    }
    if (recordGiven) note("--record needs --listen");
    // Only a table merges captures; the window opens one at a time.
    const bool several = options.submit || (!options.writeHex && options.format == DumpFormat::Csv);
    // "--format=csv a.kss b.kss" passes, the same two files with --format=json do not.
    if (options.captures.size() > 1 && !several) note("one capture file at a time");
    if (problem) throw UsageError(*problem);
    if (options.writeHex && formatGiven) throw UsageError("--write-hex prints no format");
    if (options.captures.empty()) throw UsageError("no capture file given");
    return options;
}

// Looks at the bare words without parsing them, so it can also answer for a command line that
// ParseArguments throws on. After "--" the word would be a file name, hence the early false.
bool AsksForCheck(std::span<const std::string_view> args) {
    for (const std::string_view arg : args) {
        if (arg == "--") return false;
        if (arg == "--check") return true;
    }
    return false;
}

}  // namespace velkor
