// SPDX-License-Identifier: GPL-3.0-or-later
// velkor-dump --listen against a local KISS server: how fast a burst of
// frames is recorded and printed, how long a frame takes from its last byte
// to its row on standard output, and whether memory stays flat.
//
//   velkor-bench-live VELKOR_DUMP [--frames=N] [--format=csv|json|text]

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "capture.h"
#include "capturegen.h"
#include "measure.h"

namespace velkor::bench {
namespace {

using Clock = std::chrono::steady_clock;

// An empty `dump` is how main finds that no program was named. Both counts are requests to the
// generator; Run counts the satellite frames itself.
struct Settings {
    std::string dump;
    std::string format = "csv";
    std::uint64_t frames = 200'000;
    std::uint64_t pacedFrames = 2'000;
};

// The data frames of a generated capture: what a modem sends.
std::vector<std::vector<std::uint8_t>> ModemFrames(std::uint64_t satelliteFrames,
                                                   std::uint64_t seed) {
    CaptureOptions options;
    options.frames = satelliteFrames;
    options.seed = seed;
    return GenerateModemFrames(options);
}

// Tells which frames must produce a row. Run waits for one row per match, so a frame wrongly
// matched here ends in a time-out. The length test comes first and keeps the comparison of bytes 9
// to 13 inside the frame.
bool IsSatellite(const std::vector<std::uint8_t>& frame) {
    static constexpr std::uint8_t kPrefix[] = {0xA6, 0xA0, 0xA4, 0x96, 0x88};
    return frame.size() > 14 && std::equal(kPrefix, kPrefix + 5, frame.begin() + 9);
}

// Reads velkor-dump's standard output and notes when each row is complete.
// A row is written in one write, so the read that holds its first byte holds
// all of it: a row is known complete as soon as it has begun.
class RowWatch {
  public:
    // The thread starts in the constructor body, when all the members it uses have been
    // initialised.
    RowWatch(int fd, std::string format) : fd_(fd), format_(std::move(format)) {
        thread_ = std::thread([this] { Watch(); });
    }
    // After Join the thread is no longer joinable, so it is not joined twice.
    ~RowWatch() {
        if (thread_.joinable()) thread_.join();
    }
    std::size_t Rows() const { return rows_.load(); }
    // Rows count from 0, and `row` must be below a count already seen from Rows(); otherwise at()
    // throws.
    Clock::time_point RowTime(std::size_t row) {
        std::lock_guard lock(mutex_);
        return times_.at(row);
    }
    void Join() { thread_.join(); }

  private:
    // Runs on the reader thread until read reports end of file or an error. In csv the header line
    // also looks like a row start and is dropped once: "a,b\n1,2\n" yields one row. In text,
    // "\nA\n\nB\n" yields two.
    void Watch() {
        std::vector<char> buffer(1 << 16);
        // Kept across reads, so a row that begins exactly at the start of a buffer is still
        // recognised. The initial newline makes the very first byte count as the start of a line.
        char previous = '\n';
        bool headerSkipped = format_ != "csv";
        for (ssize_t got; (got = ::read(fd_, buffer.data(), buffer.size())) > 0;) {
            // Taken before the scan, so the time spent looking for rows is not added to the
            // latency. Rows that arrive in one read share this time.
            const Clock::time_point now = Clock::now();
            std::size_t begun = 0;
            for (ssize_t i = 0; i < got; ++i) {
                const char c = buffer[static_cast<std::size_t>(i)];
                // csv, json: a row is a line; text: a row begins with an empty line.
                const bool rowStart =
                    format_ == "text" ? (previous == '\n' && c == '\n') : (previous == '\n');
                if (rowStart) {
                    if (headerSkipped) {
                        ++begun;
                    } else {
                        headerSkipped = true;
                    }
                }
                previous = c;
            }
            std::lock_guard lock(mutex_);
            // The times go in before the count rises, so whoever sees a row counted can also fetch
            // its time.
            times_.insert(times_.end(), begun, now);
            rows_ += begun;
        }
    }

    int fd_;
    std::string format_;
    std::atomic<std::size_t> rows_{0};
    std::mutex mutex_;
    std::vector<Clock::time_point> times_;
    std::thread thread_;
};

// The kernel gives the figure in units of 1024 bytes: "VmRSS: 5120 kB" becomes 5242880. The result
// is 0 if the process has no such line or is gone.
std::uint64_t ChildResident(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}

// Processor time (user and system) the process has used so far.
double ChildCpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command name, which is in parentheses: utime and
    // stime are the 12th and 13th of them.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    // With 100 ticks a second, a 12th field of 150 and a 13th of 50 give 2.0 seconds.
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i >= 12) ticks += std::stod(field);
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Binds to port 0, so the system picks a free port, which getsockname then reads back for the
// caller. A failed socket call makes bind fail too and ends in the same exception. Close-on-exec
// keeps the listener out of velkor-dump.
int Listen(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 1) != 0) {
        throw std::runtime_error("cannot listen on the loopback");
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return fd;
}

// send may take only part of the data, so the loop continues from where it stopped. MSG_NOSIGNAL
// turns a closed connection into an error return, and so into the exception, instead of a SIGPIPE
// that would end the benchmark.
void SendAll(int fd, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) throw std::runtime_error("velkor-dump went away");
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
}

// The polling interval does not blur the latencies, because row times are noted by the reader
// thread and not here.
bool WaitRows(const RowWatch& watch, std::size_t rows, std::chrono::seconds limit) {
    const auto end = Clock::now() + limit;
    while (watch.Rows() < rows) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// Sorts its own copy and rounds the index down: for 2000 values and p = 0.99, 1979.01 gives index
// 1979. p = 1 gives the largest value. `values` must not be empty.
double Percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

int Run(const Settings& settings) {
    std::uint16_t port = 0;
    // The socket listens before the fork, so the child can connect however soon it starts.
    const int listener = Listen(port);
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("velkor-bench-live-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string recording = (folder / "live.kss").string();

    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe");
    // Forks before this function starts its reader and sampler threads, so neither exists to be
    // lost in the child.
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        const std::string listen = "127.0.0.1:" + std::to_string(port);
        const std::string format = "--format=" + settings.format;
        ::execl(settings.dump.c_str(), settings.dump.c_str(), "--listen", listen.c_str(),
                "--record", recording.c_str(), format.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    // The parent has closed its write end by now, so the pipe reports end of file as soon as the
    // child's copies are closed. Without that, the reader thread would never finish.
    RowWatch watch(out[0], settings.format);
    const int modem = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    const int on = 1;
    ::setsockopt(modem, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    // Latency: one frame at a time, 2 ms apart, each its own send.
    const auto paced = ModemFrames(settings.pacedFrames, 7);
    std::vector<double> latencies;
    std::size_t printed = 0;
    for (const auto& frame : paced) {
        SendAll(modem, frame.data(), frame.size());
        // The clock is read after the send returns, so handing the frame to the socket is not part
        // of the latency.
        const Clock::time_point sent = Clock::now();
        if (IsSatellite(frame)) {
            // `printed` is the number of rows due so far: the first satellite frame waits for a
            // count of 1 and then reads the time of row 0. Other frames are sent without waiting
            // for a row.
            if (!WaitRows(watch, ++printed, std::chrono::seconds(10)))
                throw std::runtime_error("row missing");
            latencies.push_back(
                std::chrono::duration<double, std::milli>(watch.RowTime(printed - 1) - sent)
                    .count());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::uint64_t residentBefore = ChildResident(child);

    // The burst: every frame in large sends, as fast as the connection takes them.
    const auto burst = ModemFrames(settings.frames, 1);
    // The burst is joined into one buffer beforehand, so the timed part holds no copying of
    // frames.
    std::vector<std::uint8_t> stream;
    std::size_t satellites = 0;
    for (const auto& frame : burst) {
        stream.insert(stream.end(), frame.begin(), frame.end());
        satellites += IsSatellite(frame) ? 1 : 0;
    }
    std::atomic<bool> sampling{true};
    // A plain integer is enough: only the sampler touches it while that thread runs, and it is
    // read here after the join.
    std::uint64_t residentPeak = residentBefore;
    std::thread sampler([&] {
        while (sampling) {
            residentPeak = std::max(residentPeak, ChildResident(child));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const double cpuBefore = ChildCpuSeconds(child);
    const Clock::time_point start = Clock::now();
    SendAll(modem, stream.data(), stream.size());
    const bool allPrinted = WaitRows(watch, printed + satellites, std::chrono::seconds(120));
    // Ends at the time of the last row read, not when WaitRows noticed it. After a time-out this
    // is the last row that did arrive.
    const double seconds =
        std::chrono::duration<double>(watch.RowTime(watch.Rows() - 1) - start).count();
    sampling = false;
    sampler.join();
    const std::uint64_t residentAfter = ChildResident(child);
    // The /proc figures have to be read before the child is ended and reaped, since its entries
    // disappear then.
    const double cpu = ChildCpuSeconds(child) - cpuBefore;

    ::kill(child, SIGTERM);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The child has ended, so the reader meets end of file and this join returns.
    watch.Join();
    ::close(modem);
    ::close(listener);

    // Counted after the child's exit, when it can write no more. Stamp records are left out, so
    // the count compares directly with the frames sent. The inner block closes the capture before
    // its folder is removed.
    std::uint64_t recorded = 0;
    {
        Capture capture(recording);
        ReadCapture(capture, [&](std::uint8_t command, Bytes) {
            recorded += command == kStampCommand ? 0 : 1;
        });
    }
    std::filesystem::remove_all(folder);

    const std::size_t frames = paced.size() + burst.size();
    std::printf("format %s\n", settings.format.c_str());
    std::printf(
        "latency, last byte sent to row read, %zu satellite frames 2 ms apart: median %.3f ms, "
        "p99 %.3f ms, max %.3f ms\n",
        latencies.size(), Percentile(latencies, 0.5), Percentile(latencies, 0.99),
        Percentile(latencies, 1.0));
    std::printf(
        "burst: %zu frames (%zu satellite, %zu bytes) %s in %.3f s: %.0f frames/s; "
        "velkor-dump used %.2f s of processor time (%.0f frames per processor second)\n",
        burst.size(), satellites, stream.size(), allPrinted ? "all printed" : "NOT all printed",
        seconds, static_cast<double>(burst.size()) / seconds, cpu,
        static_cast<double>(burst.size()) / cpu);
    std::printf("recorded %llu of %zu frames; exit status %d\n",
                static_cast<unsigned long long>(recorded), frames,
                WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    std::printf("velkor-dump resident: %.1f MB before the burst, %.1f MB peak, %.1f MB after\n",
                static_cast<double>(residentBefore) / kMega,
                static_cast<double>(residentPeak) / kMega,
                static_cast<double>(residentAfter) / kMega);
    std::printf("load average: %s\n", LoadAverage().c_str());
    // Success needs each expected row in time and a recording with as many frames as were sent,
    // paced and burst together. The child's exit status is printed but does not decide.
    return allPrinted && recorded == frames ? 0 : 1;
}

}  // namespace
}  // namespace velkor::bench

int main(int argc, char** argv) {
    velkor::bench::Settings settings;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.starts_with("--frames=")) {
            settings.frames = std::stoull(arg.substr(9));
        } else if (arg.starts_with("--format=")) {
            settings.format = arg.substr(9);
        } else {
            // An argument with neither prefix is taken as the program path; if there are several,
            // the last one counts.
            settings.dump = arg;
        }
    }
    if (settings.dump.empty()) {
        std::fprintf(
            stderr, "usage: velkor-bench-live VELKOR_DUMP [--frames=N] [--format=csv|json|text]\n");
        return 2;
    }
    try {
        return velkor::bench::Run(settings);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "velkor-bench-live: %s\n", error.what());
        return 1;
    }
}
