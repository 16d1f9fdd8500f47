// SPDX-License-Identifier: GPL-3.0-or-later
#include "fnv1a.h"

#include <gtest/gtest.h>

namespace velkor {
namespace {

// The published test values of 64-bit FNV-1a: what is on disk was hashed so.
TEST(Fnv1a, GivesThePublishedValues) {
    const struct {
        std::string_view text;
        std::uint64_t hash;
    } cases[] = {
        {"", 0xcbf29ce484222325u},
        {"a", 0xaf63dc4c8601ec8cu},
        {"foobar", 0x85944171f73967e8u},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.text));
        EXPECT_EQ(Fnv1a(TextBytes(row.text)), row.hash);
    }
}

TEST(Fnv1a, HashesPartsAsTheirJoin) {
    EXPECT_EQ(Fnv1a(TextBytes("bar"), Fnv1a(TextBytes("foo"))), Fnv1a(TextBytes("foobar")));
    const std::uint8_t high[] = {0xC0, 0xFF, 0x80};  // bytes above 0x7F are not sign-extended
    EXPECT_EQ(Fnv1a(high), 0x5af8b81c1c3a9860u);
}

}  // namespace
}  // namespace velkor
