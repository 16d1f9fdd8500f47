// SPDX-License-Identifier: GPL-3.0-or-later
#include "signalcleanup.h"

#include <limits.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

namespace velkor {

namespace {

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof kEndingSignals / sizeof kEndingSignals[0];

// Read by the handler: only plain storage and a flag it can test safely.
char gPath[PATH_MAX];
volatile std::sig_atomic_t gArmed = 0;
struct sigaction gSaved[kSignalCount];
struct sigaction gSavedFileSize;

extern "C" void RemoveThenRaise(int signal) {
    if (gArmed) ::unlink(gPath);
    for (int i = 0; i < kSignalCount; ++i) {
        if (kEndingSignals[i] == signal) ::sigaction(signal, &gSaved[i], nullptr);
    }
    // Delivered once this handler returns, with the disposition put back.
    ::raise(signal);
}

void Install(int signal, void (*handler)(int), struct sigaction& saved) {
    ::sigaction(signal, nullptr, &saved);
    if (saved.sa_handler == SIG_IGN) return;  // e.g. nohup: the user asked to go on
    struct sigaction action {};
    action.sa_handler = handler;
    sigfillset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

}  // namespace

SignalCleanup::SignalCleanup() {
    for (int i = 0; i < kSignalCount; ++i) Install(kEndingSignals[i], RemoveThenRaise, gSaved[i]);
    Install(SIGXFSZ, SIG_IGN, gSavedFileSize);
}

SignalCleanup::~SignalCleanup() {
    Forget();
    for (int i = 0; i < kSignalCount; ++i) ::sigaction(kEndingSignals[i], &gSaved[i], nullptr);
    ::sigaction(SIGXFSZ, &gSavedFileSize, nullptr);
}

void SignalCleanup::Remove(const std::string& path) {
    Forget();
    if (path.size() >= sizeof gPath) return;  // such a name could not have been created
    std::memcpy(gPath, path.c_str(), path.size() + 1);
    gArmed = 1;
}

void SignalCleanup::Forget() {
    gArmed = 0;
}

}  // namespace velkor
