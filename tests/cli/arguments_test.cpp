// SPDX-License-Identifier: GPL-3.0-or-later
#include "arguments.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dump_fixture.h"

namespace velkor {
namespace {

using test::CommandLine;

using Refused = std::pair<std::vector<std::string_view>, std::string>;

// Each command line is refused with its usage message.
void ExpectRefused(std::span<const Refused> cases) {
    // The whole message is compared, so rewording one in the parser means changing these tables
    // too.
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(CommandLine(args));
        try {
            ParseArguments(args);
            // Reached only when ParseArguments returned. The catch takes UsageError alone: another
            // exception type leaves this function and ends the test with the remaining cases
            // unchecked.
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
}

// One table row: the words after the program name and what ParseArguments must make of them. The
// views in args point at string literals, so they cannot dangle. Rows are filled by position, so
// the order of the fields matters.
struct Accepted {
    std::vector<std::string_view> args;
    DumpFormat format;
    bool writeHex;
    bool help;
    std::vector<std::string> captures;
};

TEST(Arguments, AcceptedCommandLines) {
    // Options may stand before or after the file name. After "--" a word is a file name even with
    // leading dashes, and a lone "-" is kept as a capture name rather than refused as an option.
    const Accepted cases[] = {
        {{"pass.kss"}, DumpFormat::Text, false, false, {"pass.kss"}},
        {{"--format=text", "pass.kss"}, DumpFormat::Text, false, false, {"pass.kss"}},
        {{"pass.kss", "--format=csv"}, DumpFormat::Csv, false, false, {"pass.kss"}},
        {{"--format=json", "a b.kss"}, DumpFormat::Json, false, false, {"a b.kss"}},
        {{"--write-hex", "pass.kss"}, DumpFormat::Text, true, false, {"pass.kss"}},
        {{"--", "--odd.kss"}, DumpFormat::Text, false, false, {"--odd.kss"}},
        {{"-"}, DumpFormat::Text, false, false, {"-"}},
        {{"--help"}, DumpFormat::Text, false, true, {}},
        {{"-h", "--bogus"}, DumpFormat::Text, false, true, {}},  // help wins, even over a typo
        {{"--format=csv", "--help", "x.kss"}, DumpFormat::Csv, false, true, {"x.kss"}},
        // A table merges captures, in the order given.
        {{"--format=csv", "b.kss", "a.kss", "c.kss"},
         DumpFormat::Csv,
         false,
         false,
         {"b.kss", "a.kss", "c.kss"}},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(CommandLine(c.args));
        const DumpOptions options = ParseArguments(c.args);
        EXPECT_EQ(options.format, c.format);
        EXPECT_EQ(options.writeHex, c.writeHex);
        EXPECT_EQ(options.help, c.help);
        // Vectors compare element by element, so b, a, c must come back in that order and not
        // sorted.
        EXPECT_EQ(options.captures, c.captures);
    }
}

TEST(Arguments, UsageErrorsSayWhatIsWrong) {
    // Two captures are refused for text, json and --write-hex, but not for csv, which the accepted
    // table covers. A format is taken only after "=", so "--format csv" is an unknown option,
    // while "--format=" is a known one with an empty value.
    const Refused cases[] = {
        {{}, "no capture file given"},
        {{"--format=json"}, "no capture file given"},
        {{"a.kss", "b.kss"}, "one capture file at a time"},
        {{"--format=json", "a.kss", "b.kss"}, "one capture file at a time"},
        {{"--write-hex", "a.kss", "b.kss"}, "one capture file at a time"},
        {{"--format=xml", "a.kss"}, "unknown format 'xml' (text, csv or json)"},
        {{"--format=", "a.kss"}, "unknown format '' (text, csv or json)"},
        {{"--format", "csv", "a.kss"}, "unknown option '--format'"},
        {{"-x", "a.kss"}, "unknown option '-x'"},
        {{"--write-hex", "--format=csv", "a.kss"}, "--write-hex prints no format"},
        {{""}, "empty capture file name"},
        {{"--format=csv", "--", ""}, "empty capture file name"},
    };
    ExpectRefused(cases);
}

// Live reception: the endpoint is read at once, so a wrong one is a usage error.
TEST(Arguments, ListenCommandLines) {
    struct Listen {
        std::vector<std::string_view> args;
        std::string endpoint;  // Endpoint::Text()
        std::string record;
        DumpFormat format;
    };
    // Both spellings of a value, --listen X and --listen=X, are tried, and the options come in
    // differing order. Each expected endpoint is the text as typed, the brackets of an IPv6
    // address included.
    const Listen cases[] = {
        {{"--listen", "localhost:8001"}, "localhost:8001", "", DumpFormat::Text},
        {{"--listen=[::1]:8001", "--record=pass.kss", "--format=csv"},
         "[::1]:8001",
         "pass.kss",
         DumpFormat::Csv},
        {{"--format=json", "--record", "a b.kss", "--listen", "/dev/ttyUSB0:19200"},
         "/dev/ttyUSB0:19200",
         "a b.kss",
         DumpFormat::Json},
    };
    for (const Listen& c : cases) {
        SCOPED_TRACE(CommandLine(c.args));
        const DumpOptions options = ParseArguments(c.args);
        // ASSERT rather than EXPECT, because the next check dereferences the optional. It leaves
        // the test body, so a failure also skips the refusals below.
        ASSERT_TRUE(options.listen);
        EXPECT_EQ(options.listen->Text(), c.endpoint);
        EXPECT_EQ(options.record, c.record);
        EXPECT_EQ(options.format, c.format);
        // The --record file is written, not read, so it must not turn up among the captures.
        EXPECT_TRUE(options.captures.empty());
    }
    // An option that needs a value is refused when it is the last word. A second --listen or
    // --record is noticed across both spellings, as in "--listen X --listen=Y".
    const Refused wrong[] = {
        {{"--listen"}, "--listen needs HOST:PORT or a device"},
        {{"--listen", "localhost"}, "'localhost': give HOST:PORT or a device path"},
        {{"--listen", "localhost:8001", "pass.kss"}, "--listen reads no capture file"},
        {{"--listen", "localhost:8001", "--write-hex"}, "--listen writes no .HEX file"},
        {{"--record", "live.kss", "pass.kss"}, "--record needs --listen"},
        {{"--listen", "localhost:8001", "--record"}, "--record needs a file name"},
        {{"--listen", "localhost:8001", "--listen=localhost:8002"},
         "--listen is given once: one modem per run"},
        {{"--listen", "localhost:8001", "--record", "a.kss", "--record=b.kss"},
         "--record is given once: one capture per run"},
        {{"--listen", "/dev/ttyUSB0:abc"},
         "'/dev/ttyUSB0:abc': no such baud rate (1200, 9600, 19200 ...)"},
    };
    ExpectRefused(wrong);
}

}  // namespace
}  // namespace velkor

namespace velkor {
namespace {

TEST(Arguments, SubmitCommandLines) {
    struct Submit {
        std::vector<std::string_view> args;
        std::vector<std::string> servers;
        std::vector<std::string> captures;
        bool dryRun;
    };
    const Submit cases[] = {
        {{"--submit", "a.kss"}, {}, {"a.kss"}, false},
        {{"--submit", "http://127.0.0.1:8/s", "https://db.example/t/", "a.kss", "b.kss"},
         {"http://127.0.0.1:8/s", "https://db.example/t/"},
         {"a.kss", "b.kss"},
         false},
        {{"a.kss", "--dry-run", "--submit", "http://127.0.0.1:8/s"},
         {"http://127.0.0.1:8/s"},
         {"a.kss"},
         true},
        {{"--listen", "localhost:8001", "--record", "r.kss", "--submit"}, {}, {}, false},
    };
    for (const Submit& c : cases) {
        SCOPED_TRACE(CommandLine(c.args));
        const DumpOptions options = ParseArguments(c.args);
        // The checks below dereference submit, so its absence must stop the test here.
        ASSERT_TRUE(options.submit);
        EXPECT_EQ(options.submit->servers, c.servers);
        EXPECT_EQ(options.captures, c.captures);
        EXPECT_EQ(options.submit->dryRun, c.dryRun);
    }
    const DumpOptions station = ParseArguments(
        std::vector<std::string_view>{"--submit", "--source=PA3XYZ/P", "--location", "52.5,-4.25",
                                      "--norad", "99999", "--station", "my.conf", "a.kss"});
    EXPECT_EQ(station.submit->source, "PA3XYZ/P");
    // Exact comparison of doubles is sound here because 52.5 and -4.25 have exact binary forms; a
    // value such as 52.1 would depend on the parser's rounding.
    EXPECT_EQ(station.submit->location, std::pair(52.5, -4.25));
    EXPECT_EQ(station.submit->norad, 99999u);
    EXPECT_EQ(station.submit->stationPath, "my.conf");

    // Latitude 95 is a well-formed number beyond 90 degrees, and it gets the same message as
    // "52.5" without its longitude. The trailing --source is refused even though a capture was
    // given before it.
    const Refused wrong[] = {
        {{"--submit"}, "--submit needs a capture file, or --listen"},
        {{"--submit", "--format=csv", "a.kss"}, "--submit prints no format"},
        {{"--submit", "--write-hex", "a.kss"}, "--submit writes no .HEX file"},
        {{"--listen", "localhost:8001", "--submit"},
         "--submit with --listen needs --record CAPTURE: the recording is what is sent"},
        {{"--listen", "localhost:8001", "--record=r.kss", "--submit", "--dry-run"},
         "--dry-run takes capture files, not --listen"},
        {{"http://127.0.0.1:8/s", "a.kss"}, "a server URL needs --submit"},
        {{"--dry-run", "a.kss"},
         "--dry-run, --source, --location, --norad and --station need --submit"},
        {{"--submit", "--location", "52.5", "a.kss"},
         "--location needs LAT,LON in degrees (52.1,-4.3)"},
        {{"--submit", "--location=95,4", "a.kss"},
         "--location needs LAT,LON in degrees (52.1,-4.3)"},
        {{"--submit", "--norad", "x", "a.kss"},
         "--norad needs the satellite's NORAD catalogue number"},
        {{"--submit", "a.kss", "--source"}, "--source needs a value"},
    };
    ExpectRefused(wrong);
}

}  // namespace
}  // namespace velkor
