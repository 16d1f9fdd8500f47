// SPDX-License-Identifier: GPL-3.0-or-later
#include "Unit1Layout.h"

#include <algorithm>
#include <array>

namespace velkor {

namespace {

using F = FontRole;

// Holds the design of the main window as a fixed table and answers lookups in it by control name.
// Unit1Layout hands out the whole table in its written order, while PlaceOf searches it for one
// control, which is how the main window places each widget it builds. Both read the same constant
// data, so calls need no order and share no changing state. Each row gives left, top, width,
// height and font. The count 39 must follow the rows: too many do not compile, too few leave
// nameless empty places at the end.
constexpr std::array<ControlPlace, 39> kUnit1Layout{{
    {"Bevel3", 8, 480, 545, 81, F::Window},   {"Bevel2", 8, 200, 545, 273, F::Window},
    {"Bevel1", 8, 112, 545, 81, F::Window},   {"Label4", 312, 48, 35, 13, F::Label},
    {"Label1", 224, 80, 8, 13, F::Label},     {"Label2", 24, 80, 190, 13, F::Label},
    {"Label3", 312, 232, 39, 13, F::Label},   {"Image1", 40, 48, 479, 496, F::Window},
    {"Label5", 24, 144, 39, 13, F::Label},    {"Label7", 24, 256, 39, 13, F::Label},
    {"Label9", 24, 280, 39, 13, F::Label},    {"Label8", 312, 256, 39, 13, F::Label},
    {"Label10", 312, 280, 46, 13, F::Label},  {"Label11", 24, 304, 46, 13, F::Label},
    {"Label20", 24, 48, 46, 13, F::Label},    {"Label12", 312, 304, 46, 13, F::Label},
    {"Label6", 24, 232, 39, 13, F::Label},    {"Label13", 16, 208, 67, 14, F::Window},
    {"Label14", 16, 120, 30, 14, F::Window},  {"Label15", 152, 168, 38, 14, F::Window},
    {"Label16", 24, 168, 38, 14, F::Window},  {"Label17", 320, 168, 38, 14, F::Window},
    {"Label18", 432, 168, 38, 14, F::Window}, {"Label19", 24, 328, 46, 13, F::Label},
    {"Label21", 312, 328, 46, 13, F::Label},  {"Label22", 24, 352, 46, 13, F::Label},
    {"Label23", 312, 352, 46, 13, F::Label},  {"Label24", 24, 376, 46, 13, F::Label},
    {"Label25", 312, 376, 46, 13, F::Label},  {"Label26", 24, 400, 46, 13, F::Label},
    {"Label27", 312, 400, 46, 13, F::Label},  {"Label28", 24, 424, 46, 13, F::Label},
    {"Label29", 312, 424, 46, 13, F::Label},  {"Label30", 24, 448, 46, 13, F::Label},
    {"Label31", 24, 512, 35, 12, F::Hex},     {"Label32", 24, 536, 35, 12, F::Hex},
    {"Label33", 16, 488, 115, 14, F::Window}, {"Edit1", 8, 8, 545, 22, F::Window},
    {"UpDown1", 248, 72, 20, 25, F::Window},
}};

}  // namespace

std::span<const ControlPlace> Unit1Layout() {
    // The span points at constant static storage, so callers may keep it.
    return kUnit1Layout;
}

ControlPlace PlaceOf(std::string_view controlName) {
    // The match is exact, case included, and the first row wins if a name stands twice: "Edit1"
    // gives 8, 8, 545, 22, but "edit1" gives the empty place.
    const auto found = std::ranges::find(kUnit1Layout, controlName, &ControlPlace::name);
    // A control without a row is no error here: it gets zero position and size, and so lands in
    // the client area's top-left corner.
    return found == kUnit1Layout.end() ? ControlPlace{} : *found;
}

}  // namespace velkor
