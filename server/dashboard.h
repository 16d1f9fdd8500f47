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

}  // namespace velkor::server
