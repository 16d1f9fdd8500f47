#include "hexfile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include "failure.h"
#include "fixtures.h"
#include "hextext.h"

namespace velkor {
namespace {

using test::Hex;
using test::ReadFileText;
using test::TempDir;

FrameList ListOf(std::initializer_list<const char*> frames) {
    FrameList list;
    for (const char* frame : frames) list.Append(Hex(frame));
    return list;
}

std::vector<std::string> FolderNames(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

int FailureCode(const std::function<void()>& command) {
    try {
        command();
    } catch (const IoError& e) {
        return e.Code();
    }
    return 0;
}

TEST(WriteHexFile, OneFrameTextLineEachWithCrLf) {
    TempDir dir;
    const FrameList frames = ListOf({"41 C0 42", "", "DB"});
    const std::pair<std::int32_t, const char*> cases[] = {
        {3, "41 C0 42 \r\n\r\nDB \r\n"},
        {1, "41 C0 42 \r\n"},
        {5, "41 C0 42 \r\n\r\nDB \r\n\r\n\r\n"},  // beyond the list: empty lines
        {0, ""},
    };
    for (const auto& [count, text] : cases) {
        WriteHexFile(dir.File("pass1.HEX"), frames, count);
        EXPECT_EQ(ReadFileText(dir.File("pass1.HEX")), text) << count;
        EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"pass1.HEX"}) << "nothing left over";
    }
}

TEST(WriteHexFile, LongFramesAndManyLinesAreWrittenWhole) {
    TempDir dir;
    FrameList frames;
    std::string expected;
    test::ByteVector frame;
    for (int i = 0; i < 5000; ++i) {
        // One frame much longer than any write block, among many short ones.
        frame.assign(i == 2500 ? 700000 : i % 97, static_cast<std::uint8_t>(i));
        frames.Append(frame);
        expected += FrameText(frame) + "\r\n";
    }
    WriteHexFile(dir.File("big.HEX"), frames, 5000);
    EXPECT_TRUE(ReadFileText(dir.File("big.HEX")) == expected);
}

TEST(WriteHexFile, CreateFailuresNameTheCause) {
    TempDir dir;
    dir.Write("plain", Hex("41"));
    std::filesystem::create_directory(dir.File("folder.HEX"));
    const FrameList frames = ListOf({"41"});
    const std::pair<std::string, int> cases[] = {
        {dir.File("no-folder/a.HEX"), kInvalidFilename},
        {dir.File("plain/a.HEX"), kInvalidFilename},
        {dir.File("folder.HEX"), kFileAccessDenied},
    };
    for (const auto& [path, code] : cases) {
        EXPECT_EQ(FailureCode([&] { WriteHexFile(path, frames, 1); }), code) << path;
    }
    EXPECT_EQ(FolderNames(dir), (std::vector<std::string>{"folder.HEX", "plain"}));
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("folder.HEX")));
}

// Limits the size of files this process writes, so that a write fails part way.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved_); }

  private:
    rlimit saved_{};
};

TEST(WriteHexFile, FailedWriteLeavesTheEarlierFileUntouched) {
    TempDir dir;
    const std::string path = dir.File("pass1.HEX");
    WriteHexFile(path, ListOf({"01 02"}), 1);
    FrameList large;
    large.Append(test::ByteVector(100000, 0x41));
    std::string message;
    {
        FileSizeLimit limit(4096);
        try {
            WriteHexFile(path, large, 1);
        } catch (const IoError& e) {
            message = e.what();
        }
    }
    EXPECT_EQ(message, "I/O error " + std::to_string(EFBIG));
    EXPECT_EQ(ReadFileText(path), "01 02 \r\n");
    EXPECT_EQ(FolderNames(dir), std::vector<std::string>{"pass1.HEX"});
}

}  // namespace
}  // namespace velkor
