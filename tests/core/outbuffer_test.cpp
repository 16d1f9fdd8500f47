// SPDX-License-Identifier: GPL-3.0-or-later
// The output buffer: every byte reaches its sink, in order, whatever the
// sizes of the pieces against the buffer's capacity.

#include "outbuffer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "fixtures.h"

namespace velkor::test {
namespace {

// Pieces of every size around the capacity, each its own letter, so that a
// lost or repeated piece shows in the text.
std::string WriteThrough(OutBuffer& out) {
    std::string expected;
    const std::size_t sizes[] = {1, 7, OutBuffer::kCapacity - 3, 5, OutBuffer::kCapacity + 11, 2};
    char letter = 'a';
    for (const std::size_t size : sizes) {
        const std::string piece(size, letter++);
        out.Append(piece);
        expected += piece;
        out.Append('\n');
        expected += '\n';
    }
    char* at = out.Reserve(3);
    at[0] = 'x';
    at[1] = 'y';
    out.Commit(at + 2);
    expected += "xy";
    out.Flush();
    return expected;
}

TEST(OutBuffer, ASinkFunctionGetsEveryByteInOrder) {
    std::string text = "kept ";
    OutBuffer out([&text](std::string_view part) { text.append(part); });
    const std::string expected = WriteThrough(out);
    EXPECT_EQ(text.size(), 5 + expected.size());
    EXPECT_TRUE(text == "kept " + expected);
}

TEST(OutBuffer, AFileSinkGetsTheSameBytes) {
    TempDir folder;
    const std::string path = folder.File("out.txt");
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::string expected;
    {
        OutBuffer out(::fileno(file));
        expected = WriteThrough(out);
    }
    std::fclose(file);
    EXPECT_TRUE(ReadFileText(path) == expected);
}

}  // namespace
}  // namespace velkor::test
