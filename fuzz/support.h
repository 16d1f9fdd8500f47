// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the fuzz targets share: an invariant check that libFuzzer reports as a
// crash, a reader that takes typed values off the fuzzer's bytes, and a capture
// file in memory that the reader opens by path like any other.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bytes.h"

namespace velkor::fuzz {

using ByteVector = std::vector<std::uint8_t>;

// One KISS frame: its command byte and its data.
struct Frame {
    std::uint8_t command;
    ByteVector data;
    bool operator==(const Frame&) const = default;
};

// Aborts with the broken invariant; libFuzzer saves the input that broke it.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

// Takes values off the front of the input; past the end every value is 0.
class InputReader {
  public:
    InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    template <typename T>
    T Value() {
        T value{};
        const std::size_t count = std::min(sizeof(T), size_ - pos_);
        std::memcpy(&value, data_ + pos_, count);
        pos_ += count;
        return value;
    }

    // Up to `maxCount` bytes (fewer at the end).
    Bytes Take(std::size_t maxCount) {
        const std::size_t count = std::min(maxCount, size_ - pos_);
        Bytes taken(data_ + pos_, count);
        pos_ += count;
        return taken;
    }

    Bytes Rest() { return Take(size_ - pos_); }
    std::string_view RestText() {
        const Bytes rest = Rest();
        return {reinterpret_cast<const char*>(rest.data()), rest.size()};
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// A file in memory, reached through /proc/self/fd: opening that path gives a
// description of its own, read from the start, as a file on disk would.
class MemoryFile {
  public:
    MemoryFile() : fd_(memfd_create("capture.kss", 0)) { FUZZ_CHECK(fd_ >= 0); }
    ~MemoryFile() { close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Replaces the content; returns the path to open it by.
    std::string Hold(Bytes bytes) {
        FUZZ_CHECK(ftruncate(fd_, 0) == 0);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n =
                pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            FUZZ_CHECK(n > 0);
            done += static_cast<std::size_t>(n);
        }
        return "/proc/self/fd/" + std::to_string(fd_);
    }

  private:
    int fd_;
};

}  // namespace velkor::fuzz
