// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The dashboard's files, compiled into the program: a URL names one of these
// or nothing.

#include <cstddef>
#include <span>

namespace velkor::server {

struct DashboardFile {
    const char* path;  // as requested
    const unsigned char* data;
    std::size_t size;
    const char* type;
};

std::span<const DashboardFile> DashboardFiles();

// A file's bytes in one encoding.
struct EncodedBytes {
    const unsigned char* data;
    std::size_t size;
};

// Every embedded file compressed at build time, found by its own bytes.
struct CompressedForms {
    const unsigned char* identity;
    EncodedBytes gzip;
    EncodedBytes brotli;
};

std::span<const CompressedForms> CompressedDashboardFiles();

}  // namespace velkor::server
