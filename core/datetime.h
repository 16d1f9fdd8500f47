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
    std::array<std::string, 12> LongMonthNames{"January", "February", "March",     "April",
                                               "May",     "June",     "July",      "August",
                                               "September", "October", "November", "December"};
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

// seconds / 86400 + 25569, in extended precision, stored as a double.
double UnixDateTime(std::int64_t seconds);

// The date with the short date format, then, unless the time of day is
// 00:00:00, a blank and the time with the long time format. At most 256
// characters.
std::string DateTimeText(double value, const RegionalSettings& settings);

}  // namespace velkor
