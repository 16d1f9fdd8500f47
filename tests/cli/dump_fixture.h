// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small capture of one pass, and running velkor-dump on it.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Unit1.h"
#include "capture.h"
#include "fixtures.h"
#include "satframes.h"

namespace velkor::test {

// The AX.25 header of the satellite's beacons: to CQ, from the satellite.
inline const std::string kBeaconHeader = "86 A2 40 40 40 40 60  A6 A0 A4 96 88 62 E1  03 F0 ";

// Three beacons and a frame of another station, each but that one stamped by
// the frame before it: numeric stamps, then one in the text form.
//  1: message type 1, every field with a value worth checking (negative,
//     unsigned 0xFFFF, signed -25536, radiation 1.50 ...)
//  2: message type 2, 40 bytes
//  3: message type 1, 60 bytes; call sign bytes from 0x80 up and a line feed;
//     checksum 0xC0, which the capture holds escaped as DB DC
inline ByteVector PassCapture() {
    const auto stamp = [](const std::string& hex) { return DataFrame(Hex(hex), kStampCommand); };
    const auto data = [](const std::string& hex) { return DataFrame(Hex(hex)); };
    return Join({
        stamp("00 00 01 91 BC E7 E7 F4"),
        data(kBeaconHeader +
             "53 50 52 4B 44 31  39 30  01  00  C1 4B D8 66  19 00  38 FF  00 00  "
             "E8 03  9C FF  96 00  FF FF  2C 01  40 9C  10 27  FF FF  9C FF  07 00  A5"),
        stamp("00 00 01 91 BC E8 D2 54"),
        data(kBeaconHeader + "53 50 52 4B 44 31  3A 30  02  01  "
                             "00 11 22 33 44 55 66 77 88 99 AA BB CC DD"),
        data("86 A2 40 40 40 40 60  82 84 86 88 8A 40 61  03 F0  41 42"),
        stamp("32 30 32 34 2D 30 39 2D 30 34 20 31 32 3A 30 32 3A 30 30 2E 30 30 30 20 "
              "55 54 43"),
        data(kBeaconHeader +
             "56 E9 B5 80 81 0A  3B 30  01  01  1A 4C D8 66  05 00  00 80  01 00  "
             "FF FF  64 00  10 27  7C 1F  F6 FF  88 13  C4 09  50 46  0A 00  FF 7F  "
             "C0  01 02 03"),
    });
}

// A beacon too short to hold its message type.
inline ByteVector ShortBeacon() {
    return DataFrame(Hex(kBeaconHeader + "53 50 52 4B"));
}

// The main window's platform for tests run in-process: the Open dialog
// always accepts `path`.
class ChosenFile : public TForm1Host {
  public:
    explicit ChosenFile(std::string path) : path_(std::move(path)) {}
    std::optional<std::string> OpenDialogExecute(const std::string&) override { return path_; }

  private:
    std::string path_;
};

struct DumpRun {
    int status = -1;
    std::string out;
    std::string err;
};

// The number categories of the test program's own environment, "C" without
// one: the test command runs the suite again under decimal-comma locales.
inline std::string NumberLocaleOfTests() {
    for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return "C";
}

struct RunOptions {
    // The locale's number categories (LC_NUMERIC, LC_MONETARY); every other
    // category is C. What velkor-dump prints must not depend on them.
    std::string numbers = NumberLocaleOfTests();
    // Where standard output goes; a scratch file that DumpRun::out reads when empty.
    std::string stdoutPath;
    // The most address space velkor-dump may take, in bytes; no limit when 0.
    std::uint64_t addressSpace = 0;
};

inline RunOptions NumbersIn(std::string locale) {
    RunOptions options;
    options.numbers = std::move(locale);
    return options;
}

inline RunOptions StdoutTo(std::string path) {
    RunOptions options;
    options.stdoutPath = std::move(path);
    return options;
}

inline RunOptions AddressSpaceOf(std::uint64_t bytes) {
    RunOptions options;
    options.addressSpace = bytes;
    return options;
}

// A case's command line, which names it when it fails.
template <typename Arg>
std::string CommandLine(const std::vector<Arg>& args) {
    std::string line = "velkor-dump";
    for (const Arg& arg : args) (line += ' ') += std::string_view(arg);
    return line;
}

// Runs velkor-dump in `folder` (its current directory).
inline DumpRun RunDump(const std::vector<std::string>& args, const std::filesystem::path& folder,
                       const RunOptions& options = {}) {
    TempDir streams;
    const std::string outPath =
        options.stdoutPath.empty() ? streams.File("out") : options.stdoutPath;
    const std::string errPath = streams.File("err");
    std::vector<char*> argv{const_cast<char*>(VELKOR_DUMP_PATH)};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || chdir(folder.c_str()) != 0) _exit(126);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        for (const char* name :
             {"LC_ALL", "LC_CTYPE", "LC_TIME", "LC_COLLATE", "LC_MESSAGES", "LANGUAGE"}) {
            unsetenv(name);
        }
        setenv("LANG", "C", 1);
        setenv("LC_NUMERIC", options.numbers.c_str(), 1);
        setenv("LC_MONETARY", options.numbers.c_str(), 1);
        const rlimit limit{options.addressSpace, options.addressSpace};
        if (options.addressSpace != 0 && setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int wstatus = 0;
    waitpid(child, &wstatus, 0);
    DumpRun run;
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    if (options.stdoutPath.empty()) run.out = ReadFileText(outPath);
    run.err = ReadFileText(errPath);
    return run;
}

// Splits text into its lines (without their "\n").
inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace velkor::test
