// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A desktop that answers for the user: the Open dialog returns the queued
// answers, and message boxes and browser hand-offs are only recorded.

#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform.h"

namespace velkor::test {

struct FakeDesktop {
    std::deque<std::optional<std::string>> answers;  // nothing left: cancelled
    std::vector<std::string> filters;
    std::vector<std::pair<QString, QString>> boxes;  // title, text
    std::vector<std::string> urls;

    qt::Platform platform{
        .title = "velkor-decoder",
        .openDialog =
            [this](QWidget*, const std::string& filter) {
                filters.push_back(filter);
                std::optional<std::string> answer;
                if (!answers.empty()) {
                    answer = answers.front();
                    answers.pop_front();
                }
                return answer;
            },
        .showError = [this](QWidget*, const QString& title,
                            const QString& text) { boxes.emplace_back(title, text); },
        .openUrl = [this](const std::string& url) { urls.push_back(url); },
    };
};

}  // namespace velkor::test
