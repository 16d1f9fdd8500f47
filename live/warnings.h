// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Warnings about what a modem sends that can come by the thousand: the first
// of each kind is said at once, the later ones are counted and said as a
// count now and then, so that a faulty modem cannot flood the messages.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace velkor {

class WarningThrottle {
  public:
    // `count` more warnings `message`; true when it is to be said now: the
    // first of its kind.
    bool Note(const std::string& message, std::uint64_t count = 1);

    // The warnings counted and not said since the last call, each as
    // "MESSAGE (N more)", in the order of their texts; the counts start again.
    std::vector<std::string> HeldBack();

  private:
    std::map<std::string, std::uint64_t> heldBack_;  // every kind said so far
};

}  // namespace velkor
