// SPDX-License-Identifier: GPL-3.0-or-later
// velkor-dump as a program: its outputs, exit statuses and files.

#include <gtest/gtest.h>

#include <cstdlib>

#include "dump_fixture.h"
#include "json_reader.h"
#include "locales.h"

namespace velkor::test {
namespace {

// `text` with every occurrence of `from` replaced by `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// The golden files hold "$DIR" for the scratch folder. VELKOR_UPDATE_GOLDEN=1
// rewrites them from the program's output (read them before committing).
TEST(Dump, EachFormatOfThePassCaptureMatchesItsGoldenFile) {
    TempDir folder;
    folder.Write("pass.kss", PassCapture());
    for (const std::string format : {"text", "csv", "json"}) {
        const DumpRun run = RunDump({"--format=" + format, "pass.kss"}, folder.Path());
        EXPECT_EQ(run.status, 0) << format;
        EXPECT_EQ(run.err, "") << format;
        const std::string out = Replaced(run.out, folder.Path().string(), "$DIR");
        const std::string golden = std::string(VELKOR_GOLDEN_DIR) + "/pass." + format;
        if (std::getenv("VELKOR_UPDATE_GOLDEN")) {
            std::ofstream(golden, std::ios::binary) << out;
        }
        EXPECT_EQ(out, ReadFileText(golden)) << format;
    }
}

// The numbers of every format are written the same in every region: the
// number categories of the locale (LC_NUMERIC, LC_MONETARY) change nothing.
TEST(Dump, NoFormatFollowsTheNumberCategoriesOfTheLocale) {
    TempDir folder;
    folder.Write("pass.kss", PassCapture());
    for (const std::string format : {"text", "csv", "json"}) {
        const DumpRun inC =
            RunDump({"--format=" + format, "pass.kss"}, folder.Path(), NumbersIn("C"));
        ASSERT_EQ(inC.status, 0) << format;
        for (const std::string& locale : kDecimalCommaLocales) {
            if (!NumberLocale(locale).Installed()) GTEST_SKIP() << locale << " is not installed";
            const DumpRun run =
                RunDump({"--format=" + format, "pass.kss"}, folder.Path(), NumbersIn(locale));
            EXPECT_EQ(run.out, inC.out) << format << " " << locale;
            EXPECT_EQ(run.err, inC.err) << format << " " << locale;
        }
    }
}

TEST(Dump, TextIsTheDefaultFormat) {
    TempDir folder;
    folder.Write("pass.kss", PassCapture());
    EXPECT_EQ(RunDump({"pass.kss"}, folder.Path()).out,
              RunDump({"--format=text", "pass.kss"}, folder.Path()).out);
}

struct StatusCase {
    std::vector<std::string> args;
    int status;
    std::string errStart;  // what standard error begins with
};

TEST(Dump, ExitStatusesAndMessages) {
    TempDir folder;
    folder.Write("pass.kss", PassCapture());
    folder.Write("empty.kss", {});
    folder.Write("cut.kss", Join({PassCapture(), Hex("C0 00 41")}));
    folder.Write("short.kss", ShortBeacon());
    const StatusCase cases[] = {
        {{"--help"}, 0, ""},
        {{"pass.kss"}, 0, ""},
        {{"empty.kss"}, 0, ""},  // the window shows its message; nothing failed
        {{}, 2, "velkor-dump: no capture file given\nUsage: velkor-dump"},
        {{"--format=xml", "pass.kss"}, 2, "velkor-dump: unknown format 'xml'"},
        {{"--write-hex", "--format=csv", "pass.kss"}, 2, "velkor-dump: --write-hex prints no"},
        {{"pass.kss", "empty.kss"}, 2, "velkor-dump: one capture file at a time\n"},
        {{""}, 2, "velkor-dump: empty capture file name\nUsage: velkor-dump"},
        {{"--", ""}, 2, "velkor-dump: empty capture file name\nUsage: velkor-dump"},
        {{"missing.kss"}, 1, "velkor-dump: File not found.\n"},
        {{"--format=csv", "missing.kss"}, 1, "velkor-dump: File not found.\n"},
        {{"--format=json", "cut.kss"}, 1, "velkor-dump: Read beyond end of file.\n"},
        {{"--format=csv", "short.kss"}, 1, "velkor-dump: '$' is not a valid integer value.\n"},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(CommandLine(c.args));
        const DumpRun run = RunDump(c.args, folder.Path());
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err.substr(0, c.errStart.size()), c.errStart);
        if (c.errStart.empty()) {
            EXPECT_EQ(run.err, "");
        }
    }
    const DumpRun help = RunDump({"--help"}, folder.Path());
    EXPECT_EQ(help.out.rfind("Usage: velkor-dump [--format=text|csv|json] CAPTURE\n", 0), 0u);
}

// A capture larger than the memory there is fails at once; memory that runs
// out while a capture is read (under a limit on the address space) fails the
// same way. A gibibyte of zeros is one frame that is never closed.
TEST(Dump, ACaptureLargerThanTheMemoryFailsWithoutALibraryText) {
    TempDir folder;
    std::filesystem::resize_file(folder.Write("huge.kss", {}), std::uint64_t{64} << 30);
    std::filesystem::resize_file(folder.Write("zeros.kss", {}), std::uint64_t{1} << 30);
    struct Case {
        std::vector<std::string> args;
        RunOptions options;
        std::string err;
    };
    std::vector<Case> cases = {
        {{"huge.kss"}, {}, "velkor-dump: Out of memory.\n"},
        {{"--format=json", "huge.kss"}, {}, "velkor-dump: Out of memory.\n"},
        {{"--write-hex", "huge.kss"},
         {},
         "velkor-dump: Out of memory.\nvelkor-dump: no .HEX file written\n"},
        {{"--format=csv", "zeros.kss"},
         AddressSpaceOf(std::uint64_t{128} << 20),
         "velkor-dump: Out of memory.\n"},
    };
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    cases.pop_back();  // a sanitizer reserves far more address space than that limit
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(CommandLine(c.args));
        const DumpRun run = RunDump(c.args, folder.Path(), c.options);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.err);
    }
}

// A full output is a failure like the others, whatever was to be written,
// said in plain words: it is no failure of the window's.
TEST(Dump, AnOutputThatCannotBeWrittenIsReportedLikeAnyFailure) {
    TempDir folder;
    folder.Write("pass.kss", PassCapture());
    for (const std::string format : {"--help", "--format=text", "--format=csv", "--format=json"}) {
        const DumpRun run = RunDump({format, "pass.kss"}, folder.Path(), StdoutTo("/dev/full"));
        EXPECT_EQ(run.status, 1) << format;
        EXPECT_EQ(run.err, "velkor-dump: standard output: No space left on device\n") << format;
    }
}

TEST(Dump, TheDialogGetsTheAbsolutePathWithSymbolicLinksKept) {
    TempDir folder;
    std::filesystem::create_directory(folder.Path() / "caps");
    folder.Write("caps/pass.kss", PassCapture());
    std::filesystem::create_symlink("caps/pass.kss", folder.Path() / "link.kss");
    for (const std::string capture : {"link.kss", "caps/pass.kss"}) {
        SCOPED_TRACE(capture);
        const DumpRun run = RunDump({"--format=json", capture}, folder.Path());
        const Json open = JsonReader::Read(Lines(run.out).at(0));
        EXPECT_EQ(open["controls"]["Edit1"]["text"].string, folder.File(capture));
    }
}

TEST(Dump, WriteHexWritesIntoTheCurrentDirectory) {
    TempDir folder;
    std::filesystem::create_directory(folder.Path() / "caps");
    folder.Write("caps/pass.kss", PassCapture());
    const DumpRun run = RunDump({"--write-hex", "caps/pass.kss"}, folder.Path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, " Writing pass.HEX\n");
    const std::string frame1 =
        "86 A2 40 40 40 40 60 A6 A0 A4 96 88 62 E1 03 F0 53 50 52 4B 44 31 39 30 01 00 C1 4B "
        "D8 66 19 00 38 FF 00 00 E8 03 9C FF 96 00 FF FF 2C 01 40 9C 10 27 FF FF 9C FF 07 00 A5 ";
    const std::vector<std::string> lines = Lines(ReadFileText(folder.File("pass.HEX")));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], frame1 + "\r");
    EXPECT_TRUE(lines[2].ends_with(" FF 7F C0 01 02 03 \r")) << lines[2];  // DB DC undone
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "caps" / "pass.HEX"));
}

TEST(Dump, WriteHexThatWritesNothingSaysWhy) {
    TempDir folder;
    folder.Write("empty.kss", {});
    folder.Write("taken.kss", PassCapture());
    std::filesystem::create_directory(folder.Path() / "taken.HEX");
    folder.Write("other.kss", DataFrame(Hex("86 A2 40 40 40 40 60  82 84 86 88 8A 40 61  03 F0")));
    const std::pair<std::string, std::string> cases[] = {
        {"empty.kss", "velkor-dump: no .HEX file written: " + folder.File("empty.kss") +
                          "   is not a valid file !\n"},
        {"other.kss", "velkor-dump: no .HEX file written: This KSS file is not from VELKOR !\n"},
        {"missing.kss", "velkor-dump: File not found.\nvelkor-dump: no .HEX file written\n"},
        {"taken.kss", "velkor-dump: File access denied.\n"},  // a folder holds the name
    };
    for (const auto& [capture, err] : cases) {
        SCOPED_TRACE(capture);
        const DumpRun run = RunDump({"--write-hex", capture}, folder.Path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, err);
        EXPECT_EQ(run.out, "");
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
        EXPECT_TRUE(entry.path().extension() != ".HEX" || entry.is_directory()) << entry.path();
    }
}

TEST(Dump, EveryFormatIsUtf8WithTheUnitSignsAndTheCallSignBytes) {
    TempDir folder;
    folder.Write("pass.kss", PassCapture());
    const std::string degree = "\xC2\xB0", micro = "\xC2\xB5";
    // Call sign bytes 56 E9 B5 80 81 0A: V, e acute, micro, euro, the unassigned 0x81 and a
    // line feed. JSON and CSV keep 0x81 as U+0081 and the line feed in their own ways; the
    // text shows both as visible symbols, so that a terminal takes neither as a control.
    const std::string callSign = "V\xC3\xA9\xC2\xB5\xE2\x82\xAC";
    const std::pair<std::string, std::string> cases[] = {
        {"text", " Call sign: " + callSign + "\xEF\xBF\xBD\xE2\x90\x8A\n"},
        {"json", "\" Call sign: " + callSign + "\xC2\x81\\u000a\""},
        {"csv", ",\"" + callSign + "\xC2\x81\n\","},
    };
    for (const auto& [format, shown] : cases) {
        const DumpRun run = RunDump({"--format=" + format, "pass.kss"}, folder.Path());
        EXPECT_TRUE(IsUtf8(run.out)) << format;
        EXPECT_NE(run.out.find(shown), std::string::npos) << format;
        if (format != "csv") {  // the table holds plain numbers, the labels their units
            EXPECT_NE(run.out.find(" 2.5 " + degree + "C"), std::string::npos) << format;
            EXPECT_NE(run.out.find("1.50 " + micro + "Sv/h"), std::string::npos) << format;
        }
    }
}

// File names reach the file-name box as the file system's UTF-8 bytes; every
// format shows them as the window does, not as Windows-1252.
TEST(Dump, EveryFormatShowsAUtf8FileNameAsItIs) {
    TempDir folder;
    const std::string name = "j\xC3\xB8rn.kss";
    folder.Write(name, PassCapture());
    for (const std::string format : {"text", "json"}) {
        const DumpRun run = RunDump({"--format=" + format, name}, folder.Path());
        EXPECT_EQ(run.status, 0) << format;
        EXPECT_NE(run.out.find("/" + name), std::string::npos) << format;
    }
    const DumpRun run = RunDump({"--write-hex", name}, folder.Path());
    EXPECT_EQ(run.out, " Writing j\xC3\xB8rn.HEX\n");
}

}  // namespace
}  // namespace velkor::test
