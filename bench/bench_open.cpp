// SPDX-License-Identifier: GPL-3.0-or-later
// velkor-bench-open CAPTURE [--no-export]: what a user of the window waits for
// on a large capture. Drives the main window without a display: the Open
// command (compared with plainly reading the file into memory), a step of the
// frame selector with its decode at frame 1, in the middle and at the last
// frame, and the HEX export, which goes to the current directory.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Unit1.h"
#include "measure.h"

namespace {

using velkor::bench::kMega;
using velkor::bench::Stopwatch;

// The Open dialog always answers with the capture.
class BenchHost : public velkor::TForm1Host {
  public:
    explicit BenchHost(std::string path) : path_(std::move(path)) {}
    std::optional<std::string> OpenDialogExecute(const std::string&) override { return path_; }

  private:
    std::string path_;
};

constexpr int kStepRuns = 1001;
constexpr std::size_t kMessageTypeByte = 24;

// Wall time of one call.
template <typename Handler>
double Timed(Handler handler) {
    Stopwatch watch;
    handler();
    return watch.Seconds();
}

// Adds the wall and processor times of one call to `best`.
template <typename Handler>
void TimedInto(velkor::bench::Times& best, Handler handler) {
    Stopwatch watch;
    handler();
    best.Add(watch);
}

void Require(bool holds, const char* what) {
    if (!holds) throw std::runtime_error(what);
}

// The frame of message type 1 nearest to `number` (counting from 1) in the
// direction `step`, so that each step measured runs the full decode.
std::int32_t TypeOneFrame(const velkor::TForm1& form, std::int32_t number, int step) {
    for (std::int32_t n = number; n >= 1 && n <= form.Frames.FrameCount; n += step) {
        const velkor::Bytes frame = form.Frames.DecodedFrames.Entry(n - 1);
        if (frame.size() > kMessageTypeByte && frame[kMessageTypeByte] == 1) return n;
    }
    return number;
}

// One click of the selector that lands on `number`: the position moves there
// from its neighbour and the click handler runs, as the arrow does it.
double StepSeconds(velkor::TForm1& form, std::int32_t number) {
    const bool up = number > 1;
    form.UpDown1.SetPosition(up ? number - 1 : number + 1);
    const double seconds = Timed([&] {
        form.UpDown1.SetPosition(number);
        form.UpDown1Click(up ? velkor::UpDownButton::Up : velkor::UpDownButton::Down);
    });
    Require(form.CurrentFrame == number && form.Label1.Text() == std::to_string(number) &&
                form.Label7.Text().starts_with(" Message type: "),
            "the step did not show its frame");
    return seconds;
}

void BenchSteps(velkor::TForm1& form) {
    const std::int32_t count = form.Frames.FrameCount;
    form.UpDown1.SetMax(count);
    const std::pair<const char*, std::int32_t> places[] = {
        {"first", TypeOneFrame(form, 1, +1)},
        {"middle", TypeOneFrame(form, count / 2, +1)},
        {"last", TypeOneFrame(form, count, -1)},
    };
    for (const auto& [name, number] : places) {
        std::vector<double> runs;
        Stopwatch all;
        for (int run = 0; run < kStepRuns; ++run) runs.push_back(StepSeconds(form, number));
        std::printf("step+decode %-8s frame %d: %.1f us wall (median of %d), %.1f us cpu (mean)\n",
                    name, number, velkor::bench::Median(runs) * 1e6, kStepRuns,
                    all.CpuSeconds() / kStepRuns * 1e6);
    }
}

void BenchExport(velkor::TForm1& form) {
    velkor::bench::Times best;
    for (int run = 0; run < 2; ++run) {
        TimedInto(best, [&] { form.Writehexfile1Click(); });
        Require(form.Edit1.Text().starts_with(" Writing "), "the HEX export failed");
    }
    const double text = static_cast<double>(velkor::bench::FileSize(form.HexPath)) / kMega;
    std::printf(
        "HEX export           %.1f MB of text, best of 2: %.3f s wall (%.0f MB/s),"
        " %.3f s cpu (%.0f MB/s)\n",
        text, best.wall, text / best.wall, best.cpu, text / best.cpu);
    std::filesystem::remove(form.HexPath);
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> arguments(argv + 1, argv + argc);
    const bool exportToo = !(arguments.size() == 2 && arguments[1] == "--no-export");
    if (arguments.empty() || arguments.size() > 2 || (arguments.size() == 2 && exportToo)) {
        std::fprintf(stderr, "usage: velkor-bench-open CAPTURE [--no-export]\n");
        return 2;
    }
    try {
        const std::string path = std::filesystem::absolute(argv[1]).string();
        const double size = static_cast<double>(velkor::bench::FileSize(path));
        velkor::bench::WarmUp(path);

        BenchHost host(path);
        velkor::TForm1 form(host, velkor::RegionalSettings{});
        form.FormShow();
        const std::uint64_t before = velkor::bench::ResidentBytes();

        velkor::bench::Times first;
        TimedInto(first, [&] { form.OpenKSSfile1Click(); });
        const std::uint64_t peak = velkor::bench::PeakResidentBytes();
        Require(form.Frames.FrameCount > 0 && form.CurrentFrame == 1 &&
                    form.Label4.Text().starts_with(" This file contains"),
                "the Open did not load the capture");
        velkor::bench::Times open = first;
        for (int run = 0; run < 2; ++run) TimedInto(open, [&] { form.OpenKSSfile1Click(); });
        const velkor::bench::Times read = velkor::bench::PlainRead(path, 3, false);
        const velkor::bench::Times readHuge = velkor::bench::PlainRead(path, 3, true);
        const double megabytes = size / kMega;

        std::printf("capture              %.1f MB, %d satellite frames\n", megabytes,
                    form.Frames.FrameCount);
        std::printf(
            "Open                 first %.3f s wall, %.3f s cpu; best of 3: %.3f s wall"
            " (%.0f MB/s), %.3f s cpu (%.0f MB/s)\n",
            first.wall, first.cpu, open.wall, megabytes / open.wall, open.cpu,
            megabytes / open.cpu);
        const std::pair<const char*, velkor::bench::Times> yardsticks[] = {
            {"4 KiB pages", read}, {"huge pages ", readHuge}};
        for (const auto& [pages, times] : yardsticks) {
            std::printf(
                "plain read(), %s: best of 3: %.3f s wall (%.0f MB/s), %.3f s cpu;"
                " Open takes %.1fx wall, %.1fx cpu\n",
                pages, times.wall, megabytes / times.wall, times.cpu, open.wall / times.wall,
                open.cpu / times.cpu);
        }
        std::printf(
            "peak resident        %.1f MB: %.2f bytes per capture byte"
            " (%.2f above the window before the Open)\n",
            peak / kMega, peak / size, (peak - before) / size);
        BenchSteps(form);
        if (exportToo) BenchExport(form);
        std::printf("load average         %s\n", velkor::bench::LoadAverage().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velkor-bench-open: %s\n", e.what());
        return 1;
    }
    return 0;
}
