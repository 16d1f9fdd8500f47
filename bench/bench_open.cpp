// velkor-bench-open CAPTURE [--no-export]: what a user of the window waits for
// on a large capture. Drives the main window without a display: the Open
// command (compared with plainly reading the file into memory), a step of the
// frame selector with its decode at frame 1, in the middle and at the last
// frame, and the HEX export, which goes to the current directory.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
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
    Require(form.CurrentFrame == number && form.Label1.Text() == std::to_string(number),
            "the step did not reach its frame");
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
        for (int run = 0; run < kStepRuns; ++run) runs.push_back(StepSeconds(form, number));
        std::printf("step+decode %-8s frame %d: %.1f us (median of %d)\n", name, number,
                    velkor::bench::Median(runs) * 1e6, kStepRuns);
    }
}

void BenchExport(velkor::TForm1& form) {
    double best = 1e30;
    for (int run = 0; run < 2; ++run) {
        best = std::min(best, Timed([&] { form.Writehexfile1Click(); }));
        Require(form.Edit1.Text().starts_with(" Writing "), "the HEX export failed");
    }
    const double text = static_cast<double>(velkor::bench::FileSize(form.HexPath));
    std::printf("HEX export           %.3f s best of 2: %.1f MB of text, %.0f MB/s\n", best,
                text / kMega, text / kMega / best);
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

        const double openSeconds = Timed([&] { form.OpenKSSfile1Click(); });
        const std::uint64_t peak = velkor::bench::PeakResidentBytes();
        Require(form.Frames.FrameCount > 0 && form.CurrentFrame == 1 &&
                    form.Label4.Text().starts_with(" This file contains"),
                "the Open did not load the capture");
        double bestOpen = openSeconds;
        for (int run = 0; run < 2; ++run) {
            bestOpen = std::min(bestOpen, Timed([&] { form.OpenKSSfile1Click(); }));
        }
        const double readSeconds = velkor::bench::PlainReadSeconds(path, 3);

        std::printf("capture              %.1f MB, %d satellite frames\n", size / kMega,
                    form.Frames.FrameCount);
        std::printf("Open                 %.3f s first, %.3f s best of 3: %.0f MB/s\n", openSeconds,
                    bestOpen, size / kMega / bestOpen);
        std::printf("plain read()         %.3f s best of 3: %.0f MB/s; Open takes %.1fx\n",
                    readSeconds, size / kMega / readSeconds, bestOpen / readSeconds);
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
