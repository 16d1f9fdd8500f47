// SPDX-License-Identifier: GPL-3.0-or-later
#include "settingsfile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "trimmed.h"

namespace velkor {

// Finds, reads and parses settings text of `key = value` lines. The three steps are separate:
// UserConfigPath only builds a path, ReadSettingsText turns a path into text, and the parsers work
// on text alone. ParseSettingLines collects what ForEachSettingLine hands it, so a bad line makes
// it throw and return none of the settings before it.
std::vector<SettingLine> ParseSettingLines(std::string_view text) {
    std::vector<SettingLine> settings;
    ForEachSettingLine(text,
                       [&settings](const SettingLine& setting) { settings.push_back(setting); });
    return settings;
}

void ForEachSettingLine(std::string_view text,
                        const std::function<void(const SettingLine&)>& take) {
    int number = 0;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const std::string_view line = Trimmed(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Counted before the skip below, so blank lines and comments keep the numbers in step with
        // the file.
        ++number;
        if (line.empty() || line.front() == '#') continue;
        // The first `=` splits the line, so a value may hold more of them: `a = b=c` gives key `a`
        // and value `b=c`.
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) throw SettingsLineError(number, std::string(line));
        take({number, std::string(Trimmed(line.substr(0, equals))),
              std::string(Trimmed(line.substr(equals + 1))), std::string(line)});
    }
}

std::string UserConfigPath(std::string_view name) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path folder;
    if (config != nullptr && config[0] == '/') {
        folder = config;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::filesystem::path(home != nullptr ? home : "") / ".config";
    }
    return (folder / "velkor" / name).string();
}

std::string ReadSettingsText(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), path);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0) break;
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // Saved first, as close may overwrite errno.
            const int err = errno;
            ::close(fd);
            throw std::system_error(err, std::generic_category(), path);
        }
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

}  // namespace velkor
