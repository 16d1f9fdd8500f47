// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small tools the benchmarks share: a stopwatch, the process's resident
// memory, the machine's load, and the time of plainly reading a file.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace velkor::bench {

inline constexpr double kMega = 1e6;

// Processor time (user and system) this process has used so far.
inline double CpuSecondsUsed() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Wall time, and the processor time of this process: on a machine shared with
// other work the latter is about what the wall time would be on a quiet one.
class Stopwatch {
  public:
    double Seconds() const {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }
    double CpuSeconds() const { return CpuSecondsUsed() - cpuStart_; }

  private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    double cpuStart_ = CpuSecondsUsed();
};

// The best wall and processor times of a number of runs.
struct Times {
    double wall = 1e30;
    double cpu = 1e30;
    void Add(const Stopwatch& watch) {
        wall = std::min(wall, watch.Seconds());
        cpu = std::min(cpu, watch.CpuSeconds());
    }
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

// Freshly mapped memory for the plain read, advised to use huge pages or not.
class FreshBuffer {
  public:
    FreshBuffer(std::size_t size, bool hugePages) : size_(size) {
        data_ = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (data_ == MAP_FAILED) throw std::bad_alloc();
        if (hugePages) madvise(data_, size_, MADV_HUGEPAGE);
    }
    ~FreshBuffer() { munmap(data_, size_); }
    FreshBuffer(const FreshBuffer&) = delete;
    FreshBuffer& operator=(const FreshBuffer&) = delete;
    char* Data() const { return static_cast<char*>(data_); }

  private:
    std::size_t size_;
    void* data_;
};

// The yardstick: the best time of reading the file with read() into freshly
// allocated memory, as a program that keeps the raw capture would. With
// ordinary 4 KiB pages, as malloc gives them, or with huge pages, as the frame
// lists use them.
inline Times PlainRead(const std::string& path, int runs, bool hugePages) {
    const std::size_t size = FileSize(path);
    Times best;
    for (int run = 0; run < runs; ++run) {
        Stopwatch watch;
        const FreshBuffer buffer(size, hugePages);
        if (ReadInto(path, buffer.Data(), size) != size) throw std::runtime_error("short read");
        best.Add(watch);
    }
    return best;
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace velkor::bench
