// SPDX-License-Identifier: GPL-3.0-or-later
#include "backgroundwriter.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

namespace velkor {
namespace {

using namespace std::chrono_literals;

// A pipe of the smallest capacity, closed when done.
struct Pipe {
    Pipe() {
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        ::fcntl(fds[1], F_SETPIPE_SZ, 4096);
        capacity = static_cast<std::size_t>(::fcntl(fds[1], F_GETPIPE_SZ));
    }
    ~Pipe() {
        CloseReader();
        ::close(fds[1]);
    }
    void CloseReader() {
        if (fds[0] >= 0) ::close(fds[0]);
        fds[0] = -1;
    }
    // Fills the pipe, so that the next write waits for a reader.
    void Fill() {
        const std::string full(capacity, '.');
        ASSERT_EQ(::write(fds[1], full.data(), full.size()), static_cast<ssize_t>(full.size()));
    }
    // Everything that comes until `count` bytes were read.
    std::string Read(std::size_t count) {
        std::string read;
        char buffer[4096];
        while (read.size() < count) {
            const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            read.append(buffer, static_cast<std::size_t>(n));
        }
        return read;
    }
    int fds[2] = {-1, -1};
    std::size_t capacity = 0;
};

TEST(BackgroundWriter, WritesEverythingInOrderForAReaderThatKeepsUp) {
    Pipe pipe;
    std::string want;
    {
        BackgroundWriter writer(pipe.fds[1], 1 << 20);
        for (int i = 0; i < 10'000; ++i) {
            const std::string line = "row " + std::to_string(i) + "\n";
            writer.Put(line.substr(0, 2));  // a line may come in pieces
            writer.Put(line.substr(2));
            want += line;
        }
        EXPECT_EQ(pipe.Read(want.size()), want);
        EXPECT_TRUE(writer.Drain(5s));
        EXPECT_EQ(writer.DroppedLines(), 0u);
        EXPECT_EQ(writer.Error(), 0);
    }
}

// The reader stops reading: what fits in the bound waits, whole lines beyond
// it are dropped and counted, a line under way is finished, and the reader
// gets whole lines only once it reads again.
TEST(BackgroundWriter, DropsWholeLinesBeyondItsBound) {
    Pipe pipe;
    pipe.Fill();
    BackgroundWriter writer(pipe.fds[1], 30);
    writer.Put("first line\n");  // 11 waiting
    writer.Put("second ");       // a line under way: 18
    writer.Put("line, finished even beyond the bound\n");
    writer.Put("dropped: no room\n");  // 1 dropped
    writer.Put("dropped in ");         // 2
    writer.Put("two pieces\nand ");    // its rest, and 3 begins
    writer.Put("its end\n");
    EXPECT_EQ(writer.DroppedLines(), 3u);
    EXPECT_FALSE(writer.Drain(50ms));
    const std::string kept = "first line\nsecond line, finished even beyond the bound\n";
    EXPECT_EQ(pipe.Read(pipe.capacity + kept.size()), std::string(pipe.capacity, '.') + kept);
    EXPECT_TRUE(writer.Drain(5s));
    writer.Put("room again\n");
    EXPECT_TRUE(writer.Drain(5s));
    EXPECT_EQ(pipe.Read(11), "room again\n");
    EXPECT_EQ(writer.DroppedLines(), 3u);
}

// The reader goes away: the failure is kept, nothing more is written, and
// nothing waits any longer.
TEST(BackgroundWriter, AReaderThatGoesAwayEndsTheWriting) {
    const auto before = std::signal(SIGPIPE, SIG_IGN);
    {
        Pipe pipe;
        BackgroundWriter writer(pipe.fds[1], 1 << 20);
        pipe.CloseReader();
        writer.Put("nobody reads this\n");
        EXPECT_TRUE(writer.Drain(5s));
        EXPECT_EQ(writer.Error(), EPIPE);
        writer.Put("nor this\n");
        EXPECT_TRUE(writer.Drain(5s));
        EXPECT_EQ(writer.DroppedLines(), 0u);
    }
    std::signal(SIGPIPE, before);
}

// Ending never waits for a reader that does not read.
TEST(BackgroundWriter, EndsWithoutWaitingForTheReader) {
    const auto before = std::signal(SIGPIPE, SIG_IGN);
    Pipe pipe;
    pipe.Fill();
    {
        BackgroundWriter writer(pipe.fds[1], 1 << 20);
        writer.Put("waits for a reader\n");
        EXPECT_FALSE(writer.Drain(50ms));
    }
    pipe.CloseReader();  // the thread left behind sees the reader go, and ends
    std::this_thread::sleep_for(50ms);
    std::signal(SIGPIPE, before);
}

}  // namespace
}  // namespace velkor
