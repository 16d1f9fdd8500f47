// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Settings files of `key = value` lines (station.conf, velkor-server's
// settings): one reader for all of them; what the keys mean is the caller's.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "failure.h"

namespace velkor {

struct SettingLine {
    int line;           // from 1
    std::string key;    // trimmed
    std::string value;  // trimmed; empty after a bare `key =`
    std::string text;   // the whole line, trimmed, for a message that quotes it
};

// A line that is not `key = value`. The message says what is wrong; the
// caller adds the file's name and the line's number.
class SettingsLineError : public Failure {
  public:
    SettingsLineError(int line, std::string text)
        : Failure("not `key = value`"), line_(line), text_(std::move(text)) {}
    int Line() const { return line_; }
    const std::string& Text() const { return text_; }  // the line, trimmed

  private:
    int line_;
    std::string text_;
};

// The settings of `text` in order; blank lines and lines that begin with `#`
// are skipped. A line without `=` throws SettingsLineError.
std::vector<SettingLine> ParseSettingLines(std::string_view text);

// The same, each setting handed to `take` as it is reached: a line without
// `=` throws only once the lines before it were taken, so that a reader
// whose `take` throws says the first fault of the file.
void ForEachSettingLine(std::string_view text, const std::function<void(const SettingLine&)>& take);

// Where the user's settings file `name` is: $XDG_CONFIG_HOME/velkor/NAME
// (an absolute $XDG_CONFIG_HOME only), else ~/.config/velkor/NAME.
std::string UserConfigPath(std::string_view name);

// The whole file at `path`. Throws std::system_error with the errno of the
// failed open or read (ENOENT: there is none).
std::string ReadSettingsText(const std::string& path);

}  // namespace velkor
