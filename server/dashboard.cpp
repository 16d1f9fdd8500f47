// SPDX-License-Identifier: GPL-3.0-or-later
#include "dashboard.h"

#include <string>

#include "passgap.h"

namespace velkor::embedded {
extern const unsigned char kIndexHtml[], kDashboardJs[], kDashboardCss[], kUplotJs[], kUplotCss[],
    kIconSvg[];
extern const std::size_t kIndexHtmlSize, kDashboardJsSize, kDashboardCssSize, kUplotJsSize,
    kUplotCssSize, kIconSvgSize;
}  // namespace velkor::embedded

namespace velkor::server {

namespace {

// The script with the values it shares with the telemetry window written in.
const std::string& DashboardScript() {
    static const std::string script = [] {
        std::string text(reinterpret_cast<const char*>(embedded::kDashboardJs),
                         embedded::kDashboardJsSize);
        const std::string_view token = "@PASS_GAP_SECONDS@";
        text.replace(text.find(token), token.size(),
                     std::to_string(static_cast<int>(kPassGapSeconds)));
        return text;
    }();
    return script;
}

}  // namespace

std::span<const DashboardFile> DashboardFiles() {
    using namespace embedded;
    static const DashboardFile kFiles[] = {
        {"/", kIndexHtml, kIndexHtmlSize, "text/html; charset=utf-8"},
        {"/dashboard.js", reinterpret_cast<const unsigned char*>(DashboardScript().data()),
         DashboardScript().size(), "text/javascript; charset=utf-8"},
        {"/dashboard.css", kDashboardCss, kDashboardCssSize, "text/css; charset=utf-8"},
        {"/uplot.min.js", kUplotJs, kUplotJsSize, "text/javascript; charset=utf-8"},
        {"/uplot.min.css", kUplotCss, kUplotCssSize, "text/css; charset=utf-8"},
        // The program's icon, where browsers ask for one.
        {"/favicon.ico", kIconSvg, kIconSvgSize, "image/svg+xml"},
    };
    return kFiles;
}

}  // namespace velkor::server
