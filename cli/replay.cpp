// SPDX-License-Identifier: GPL-3.0-or-later
#include "replay.h"

#include <filesystem>

#include "guard.h"

namespace velkor {

namespace {

// The result stays empty unless RunGuarded passes on a message, so callers test it as "did this
// fail"; with several messages the last one would remain.
Reported Guarded(const std::function<void()>& handler) {
    Reported reported;
    RunGuarded(handler, [&](const std::string& boxText) { reported = boxText; });
    return reported;
}

}  // namespace

std::string ChosenPath(const std::string& capturePath) {
    return std::filesystem::absolute(capturePath).string();
}

// The form is built on host_, so host_ has to be declared before form_ in the class.
Replay::Replay(const std::string& capturePath, RegionalSettings settings)
    : host_(ChosenPath(capturePath)), form_(host_, std::move(settings)) {}

Reported Replay::Start() {
    return Guarded([this] { form_.FormShow(); });
}

Reported Replay::Open() {
    return Guarded([this] { form_.OpenKSSfile1Click(); });
}

// Goes through the button's own click, as a user's press would; ShowReplay checks beforehand that
// UpDown1 is visible and frames remain.
Reported Replay::StepUp() {
    return Guarded([this] { form_.UpDown1.Click(UpDownButton::Up); });
}

Reported Replay::WriteHex() {
    return Guarded([this] { form_.Writehexfile1Click(); });
}

}  // namespace velkor
