// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Date-time values (days since 1899-12-30) and their text in the user's
// regional conventions.

#include <array>
#include <cstdint>
#include <string>

namespace velkor {

struct RegionalSettings {
    std::string ShortDateFormat = "m/d/yy";
    char DateSeparator = '/';
    char TimeSeparator = ':';
    bool HourLeadingZero = false;
    bool TwelveHourClock = true;
    bool DesignatorFirst = false;
    std::string AmDesignator = "am";
    std::string PmDesignator = "pm";
    std::array<std::string, 12> LongMonthNames{"January",   "February", "March",    "April",
                                               "May",       "June",     "July",     "August",
                                               "September", "October",  "November", "December"};
    std::array<std::string, 12> ShortMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 7> LongDayNames{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                            "Thursday", "Friday", "Saturday"};
    std::array<std::string, 7> ShortDayNames{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

    // "h:mm:ss AMPM" with the defaults.
    std::string LongTimeFormat() const;
};

// The record read from the user's LC_TIME locale; defaults for what cannot be
// mapped, and for the C/POSIX locale.
RegionalSettings RegionalSettingsFromLocale();

// The strings of a locale's LC_TIME category as nl_langinfo gives them, in the
// locale's own character set.
struct LocaleTimeStrings {
    std::string Codeset;         // CODESET, e.g. "UTF-8"
    std::string DateFormat;      // D_FMT, e.g. "%d.%m.%Y"
    std::string TimeFormat;      // T_FMT, e.g. "%T" or "%r"
    std::string TimeFormatAmPm;  // T_FMT_AMPM, e.g. "%I:%M:%S %p"
    std::string AmString, PmString;
    std::array<std::string, 7> DayNames, ShortDayNames;       // DAY_1 (Sunday) ...
    std::array<std::string, 12> MonthNames, ShortMonthNames;  // MON_1 (January) ...
};

// The record those strings describe: strftime conversions become elements of
// the pattern language, the first separator of the date format becomes the
// date separator, the hour conversion of the time format gives the clock, the
// leading zero and the designator's place. Every field that cannot be mapped,
// and every text that has no Windows-1252 form, keeps its default.
RegionalSettings MapLocaleTime(const LocaleTimeStrings& strings);

// seconds / 86400 + 25569, in extended precision, stored as a double.
double UnixDateTime(std::int64_t seconds);

// The date with the short date format, then, unless the time of day is
// 00:00:00, a blank and the time with the long time format. At most 256
// characters.
std::string DateTimeText(double value, const RegionalSettings& settings);

inline constexpr int kIsoDateTimeMaxLength = 36;

// Writes at `out` "YYYY-MM-DDTHH:MM:SSZ" (ISO 8601 UTC) of a count of seconds
// since 1970, for tables (years before 0 or after 9999 in all their digits);
// returns the end (at most kIsoDateTimeMaxLength characters).
char* WriteIsoDateTime(char* out, std::int64_t seconds);

}  // namespace velkor
