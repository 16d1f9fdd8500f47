#pragma once
// Small tools the benchmarks share: a stopwatch, the process's resident
// memory, the machine's load, and the time of plainly reading a file.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace velkor::bench {

inline constexpr double kMega = 1e6;

class Stopwatch {
  public:
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

  private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

// A field of /proc/self/status in bytes ("VmHWM" is the peak resident size,
// "VmRSS" the current one).
inline std::uint64_t StatusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field + ":")) return std::stoull(line.substr(field.size() + 1)) * 1024;
    }
    return 0;
}

inline std::uint64_t PeakResidentBytes() {
    return StatusBytes("VmHWM");
}
inline std::uint64_t ResidentBytes() {
    return StatusBytes("VmRSS");
}

// The one-, five- and fifteen-minute load averages, as uptime shows them.
inline std::string LoadAverage() {
    std::ifstream loadavg("/proc/loadavg");
    std::string one, five, fifteen;
    loadavg >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

inline std::uint64_t FileSize(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) throw std::runtime_error("cannot stat " + path);
    return static_cast<std::uint64_t>(info.st_size);
}

// Reads the file into `buffer` (its size at least the file's) with read().
inline std::uint64_t ReadInto(const std::string& path, char* buffer, std::size_t room) {
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    std::uint64_t total = 0;
    for (ssize_t got; (got = read(fd, buffer + total, room - total)) > 0;) total += got;
    close(fd);
    return total;
}

// Reads the whole file once through a small buffer, so that the page cache
// holds it and no measurement pays for the disk.
inline void WarmUp(const std::string& path) {
    std::vector<char> chunk(1 << 20);
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) throw std::runtime_error("cannot open " + path);
    while (read(fd, chunk.data(), chunk.size()) > 0) {
    }
    close(fd);
}

// The yardstick: the best time of reading the file into freshly allocated
// memory, as a program that keeps the raw capture would.
inline double PlainReadSeconds(const std::string& path, int runs) {
    const std::size_t size = FileSize(path);
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
        Stopwatch watch;
        std::unique_ptr<char[]> buffer(new char[size]);
        if (ReadInto(path, buffer.get(), size) != size) throw std::runtime_error("short read");
        best = std::min(best, watch.Seconds());
    }
    return best;
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace velkor::bench
