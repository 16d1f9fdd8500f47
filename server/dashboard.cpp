// SPDX-License-Identifier: GPL-3.0-or-later
#include "dashboard.h"

namespace velkor::embedded {
// Ties the dashboard's four URL paths to bytes built into the program, for the server to register
// one GET route for each entry.
extern const unsigned char kIndexHtml[], kDashboardJs[], kDashboardCss[], kChartJs[];
extern const std::size_t kIndexHtmlSize, kDashboardJsSize, kDashboardCssSize, kChartJsSize;
}  // namespace velkor::embedded

namespace velkor::server {

std::span<const DashboardFile> DashboardFiles() {
    using namespace embedded;
    // Static, because the returned span and the route handlers in server.cpp refer to these
    // entries after the call ends.
    static const DashboardFile kFiles[] = {
        {"/", kIndexHtml, kIndexHtmlSize, "text/html; charset=utf-8"},
        {"/dashboard.js", kDashboardJs, kDashboardJsSize, "text/javascript; charset=utf-8"},
        {"/dashboard.css", kDashboardCss, kDashboardCssSize, "text/css; charset=utf-8"},
        {"/chart.min.js", kChartJs, kChartJsSize, "text/javascript; charset=utf-8"},
    };
    return kFiles;
}

}  // namespace velkor::server
