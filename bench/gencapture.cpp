// SPDX-License-Identifier: GPL-3.0-or-later
// velkor-gencapture: writes a synthetic .kss capture for benchmarks and tests.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "capturegen.h"

namespace {

// Turns a command line into CaptureOptions, has GenerateCapture write the capture to a file or to
// standard output, and reports the counts on standard error. Parsing is finished before the output
// is opened, so an argument that cannot be parsed leaves no file behind. Exit status 2 stands for
// arguments that cannot be used, 1 for an output that cannot be opened or written.
constexpr const char* kUsage =
    "usage: velkor-gencapture (--size=BYTES | --frames=N) [--seed=N]\n"
    "                         [--stamps=before|after|none] [--other=FRACTION] OUTPUT\n"
    "  --size=BYTES       stop once the capture holds BYTES bytes (suffix k, M or G:\n"
    "                     powers of 1000)\n"
    "  --frames=N         stop after N satellite frames\n"
    "  --seed=N           the same seed gives the same capture (default 1)\n"
    "  --stamps=WHERE     time-stamp frame before or after each data frame, or none\n"
    "                     (default before)\n"
    "  --other=FRACTION   share of data frames from other stations (default 0.1)\n"
    "  OUTPUT             the .kss file to write, or - for standard output\n";

// Reads a whole number with an optional suffix: for 20k stoull stops after two characters, the
// rest is k, and the result is 20000. Text that stoull cannot read makes it throw, an unlisted
// suffix throws here, and main answers both with the usage.
std::uint64_t Count(std::string_view text) {
    std::size_t used = 0;
    const std::uint64_t number = std::stoull(std::string(text), &used);
    const std::string_view suffix = text.substr(used);
    if (suffix.empty()) return number;
    if (suffix == "k") return number * 1000;
    if (suffix == "M") return number * 1000'000;
    if (suffix == "G") return number * 1000'000'000;
    throw std::invalid_argument("unknown suffix");
}

velkor::StampPlacement Placement(std::string_view text) {
    if (text == "before") return velkor::StampPlacement::Before;
    if (text == "after") return velkor::StampPlacement::After;
    if (text == "none") return velkor::StampPlacement::None;
    throw std::invalid_argument("unknown placement");
}

// The value of "--name=value" when `argument` is that option.
std::optional<std::string_view> Value(std::string_view argument, std::string_view name) {
    // substr may start at the very end, so a bare --size compares an empty string with = and
    // yields nothing instead of throwing.
    if (!argument.starts_with(name) || argument.substr(name.size(), 1) != "=") return {};
    return argument.substr(name.size() + 1);
}

int Usage() {
    std::cerr << kUsage;
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    velkor::CaptureOptions options;
    std::string output;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string_view argument = argv[i];
            if (argument == "--help") {
                std::cout << kUsage;
                return 0;
            } else if (auto size = Value(argument, "--size")) {
                options.size = Count(*size);
            } else if (auto frames = Value(argument, "--frames")) {
                options.frames = Count(*frames);
            } else if (auto seed = Value(argument, "--seed")) {
                options.seed = Count(*seed);
            } else if (auto stamps = Value(argument, "--stamps")) {
                options.stamps = Placement(*stamps);
            } else if (auto other = Value(argument, "--other")) {
                options.other = std::stod(std::string(*other));
            } else if (output.empty() && (argument == "-" || !argument.starts_with("-"))) {
                // Once a name is stored, a second plain argument fails the test above and gets the
                // usage.
                output = argument;
            } else {
                return Usage();
            }
        }
    } catch (const std::exception&) {
        return Usage();
    }
    if (output.empty()) return Usage();

    // Stays closed when the output is -, which the is_open() test below relies on to remove
    // nothing.
    std::ofstream file;
    if (output != "-") {
        file.open(output, std::ios::binary | std::ios::trunc);
        if (!file) {
            std::cerr << "velkor-gencapture: cannot write " << output << "\n";
            return 1;
        }
    }
    std::ostream& out = output == "-" ? std::cout : file;
    try {
        const velkor::CaptureCounts counts = velkor::GenerateCapture(options, out);
        // Stream errors set a flag rather than throw, and buffered bytes may fail only when
        // flushed, so the flush has to come before the test.
        out.flush();
        if (!out) {
            std::cerr << "velkor-gencapture: writing " << output << " failed\n";
            return 1;
        }
        // Standard error, since standard output may be carrying the capture itself.
        std::cerr << counts.bytes << " bytes: " << counts.satelliteFrames << " satellite frames, "
                  << counts.otherFrames << " other frames, " << counts.stampFrames
                  << " time stamps\n";
    } catch (const std::invalid_argument& e) {
        std::cerr << "velkor-gencapture: " << e.what() << "\n";
        // GenerateCapture rejects options only after the file was opened and truncated, so the
        // leftover is closed and removed.
        if (file.is_open()) {
            file.close();
            std::filesystem::remove(output);
        }
        return 2;
    }
    return 0;
}
