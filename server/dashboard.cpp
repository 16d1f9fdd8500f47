// SPDX-License-Identifier: GPL-3.0-or-later
#include "dashboard.h"

namespace velkor::embedded {
extern const unsigned char kIndexHtml[], kDashboardJs[], kDashboardCss[], kUplotJs[], kUplotCss[],
    kIconSvg[];
extern const std::size_t kIndexHtmlSize, kDashboardJsSize, kDashboardCssSize, kUplotJsSize,
    kUplotCssSize, kIconSvgSize;
}  // namespace velkor::embedded

namespace velkor::server {

std::span<const DashboardFile> DashboardFiles() {
    using namespace embedded;
    static const DashboardFile kFiles[] = {
        {"/", kIndexHtml, kIndexHtmlSize, "text/html; charset=utf-8"},
        // The build wrote the values it shares with the telemetry window in.
        {"/dashboard.js", kDashboardJs, kDashboardJsSize, "text/javascript; charset=utf-8"},
        {"/dashboard.css", kDashboardCss, kDashboardCssSize, "text/css; charset=utf-8"},
        {"/uplot.min.js", kUplotJs, kUplotJsSize, "text/javascript; charset=utf-8"},
        {"/uplot.min.css", kUplotCss, kUplotCssSize, "text/css; charset=utf-8"},
        // The program's icon, where browsers ask for one.
        {"/favicon.ico", kIconSvg, kIconSvgSize, "image/svg+xml"},
    };
    return kFiles;
}

}  // namespace velkor::server
