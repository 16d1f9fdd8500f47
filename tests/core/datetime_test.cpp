// SPDX-License-Identifier: GPL-3.0-or-later
#include "datetime.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>

namespace velkor {
namespace {

// 2024-09-04 (a Wednesday) at the given time of day.
double Moment(int hour, int minute, int second, int ms = 0) {
    const std::int64_t midnight = 1725408000;
    // Whole seconds go through UnixDateTime and the milliseconds are added as a fraction of a day:
    // 500 ms is 500 / 86400000, about 0.0000058.
    return UnixDateTime(midnight + hour * 3600 + minute * 60 + second) + ms / 86400000.0;
}

// The default text built independently from the C library's calendar.
std::string DefaultText(std::int64_t seconds) {
    const std::time_t t = seconds;
    std::tm tm{};
    // gmtime_r breaks the time down in UTC, so the expected text does not depend on the machine's
    // time zone.
    gmtime_r(&t, &tm);
    char text[64];
    int n =
        std::snprintf(text, sizeof text, "%d/%d/%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100);
    // n is the length of the date, so the time is printed from its terminating null onwards. At
    // exactly midnight the date stands alone, as DateTimeText has it.
    if (tm.tm_hour != 0 || tm.tm_min != 0 || tm.tm_sec != 0) {
        const int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
        std::snprintf(text + n, sizeof text - n, " %d:%02d:%02d %s", hour12, tm.tm_min, tm.tm_sec,
                      tm.tm_hour < 12 ? "am" : "pm");
    }
    return text;
}

TEST(DateTimeText, AgreesWithTheCalendarFrom1970To2106) {
    const RegionalSettings defaults;
    // The step is one day and 18329 seconds, so the time of day shifts at each turn. The inner
    // loop adds midnight, noon and the last second of the same day, where the date-only text and
    // the am/pm change lie.
    for (std::int64_t s = 0; s <= 0xFFFFFFFF; s += 104729) {
        for (std::int64_t t : {s, s - s % 86400, s - s % 86400 + 43200, s - s % 86400 + 86399}) {
            ASSERT_EQ(DateTimeText(UnixDateTime(t), defaults), DefaultText(t)) << t;
        }
    }
    // The loop's last start is 31005 seconds short of the limit and falls on the day before, so
    // the highest unsigned 32-bit second is checked here by itself.
    EXPECT_EQ(DateTimeText(UnixDateTime(0xFFFFFFFF), defaults), "2/7/06 6:28:15 am");
}

TEST(DateTimeText, FiveDigitYearsAgreeWithTheCalendar) {
    RegionalSettings s;
    s.ShortDateFormat = "yyyy-mm-dd";
    s.HourLeadingZero = true;
    s.TwelveHourClock = false;
    // Each step is 7919 days and 25249 seconds, which takes about 411 steps to run from 1970 into
    // the five-digit years. After t = 0 no step lands on midnight, so the date without a time is
    // checked just once.
    for (std::int64_t t = 0; t <= 281474976710; t += 7919 * 86400 + 7 * 3607) {
        const std::time_t time = t;
        std::tm tm{};
        gmtime_r(&time, &tm);
        char expected[64];
        const int n = std::snprintf(expected, sizeof expected, "%04d-%02d-%02d", tm.tm_year + 1900,
                                    tm.tm_mon + 1, tm.tm_mday);
        if (t % 86400 != 0) {
            std::snprintf(expected + n, sizeof expected - n, " %02d:%02d:%02d", tm.tm_hour,
                          tm.tm_min, tm.tm_sec);
        }
        ASSERT_EQ(DateTimeText(UnixDateTime(t), s), expected) << t;
    }
}

// Day 0 is 1899-12-30, which puts 1970-01-01 at 25569. Noon adds exactly one half, which a double
// holds without rounding, so an exact comparison works.
TEST(UnixDateTime, CountsDaysFrom1899) {
    EXPECT_EQ(UnixDateTime(0), 25569.0);
    EXPECT_EQ(UnixDateTime(43200), 25569.5);
    EXPECT_EQ(DateTimeText(UnixDateTime(0), RegionalSettings{}), "1/1/70");
}

// A negative count must round down to the day before: -1 is second 86399 of 1969-12-31, not a
// negative time on 1970-01-01.
TEST(WriteIsoDateTime, SecondsSince1970AsUtc) {
    const std::pair<std::int64_t, std::string> cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {1725451200, "2024-09-04T12:00:00Z"},
        {951782400, "2000-02-29T00:00:00Z"},   // leap day of a century divisible by 400
        {4107542399, "2100-02-28T23:59:59Z"},  // 2100 is no leap year
        {4107542400, "2100-03-01T00:00:00Z"},
        {4294967295, "2106-02-07T06:28:15Z"},  // the last unsigned 32-bit satellite time
        {-1, "1969-12-31T23:59:59Z"},
        {253402300799, "9999-12-31T23:59:59Z"},
        {253402300800, "10000-01-01T00:00:00Z"},
        {281474976710, "10889-08-02T05:31:50Z"},  // the last 48-bit millisecond stamp
    };
    for (const auto& [seconds, iso] : cases) {
        char text[kIsoDateTimeMaxLength];
        // The text is cut by the returned length, so WriteIsoDateTime need not end it with a null.
        // The cases with five-digit years take 21 characters, and kIsoDateTimeMaxLength has to
        // cover them.
        EXPECT_EQ(std::string(text, WriteIsoDateTime(text, seconds)), iso) << seconds;
    }
}

TEST(LongTimeFormat, FollowsTheHourSettings) {
    const std::tuple<bool, bool, bool, const char*> cases[] = {
        {false, true, false, "h:mm:ss AMPM"}, {true, true, false, "hh:mm:ss AMPM"},
        {false, true, true, "AMPM h:mm:ss"},  {true, false, true, "hh:mm:ss"},
        {false, false, false, "h:mm:ss"},
    };
    for (const auto& [leadingZero, twelveHour, designatorFirst, format] : cases) {
        RegionalSettings s;
        s.HourLeadingZero = leadingZero;
        s.TwelveHourClock = twelveHour;
        s.DesignatorFirst = designatorFirst;
        EXPECT_EQ(s.LongTimeFormat(), format)
            << (leadingZero ? "leading zero, " : "") << (twelveHour ? "12 hours" : "24 hours")
            << (designatorFirst ? ", designator first" : "");
    }
}

struct FormatCase {
    std::function<void(RegionalSettings&)> set;
    double value;
    const char* text;
};

RegionalSettings With(const std::function<void(RegionalSettings&)>& set) {
    RegionalSettings s;
    // Calling an empty std::function throws std::bad_function_call, so a null set is skipped and
    // the defaults stay.
    if (set) set(s);
    return s;
}

auto DateFormat(const char* format) {
    // The lambda keeps the pointer, not the characters, so format must outlive the call to With.
    // Literals do, and so do the named strings in StopsAt256Characters.
    return [format](RegionalSettings& s) { s.ShortDateFormat = format; };
}

// The pattern gives the date part; DateTimeText then adds a space and the time unless it is
// midnight. A run of m or y beyond the longest form takes that form, so mmmmm still gives
// September, but ddddd gives nothing. For 1 pm hh writes 13, or 01 when the pattern also holds
// ampm.
TEST(DateTimeText, WritesThePatternLanguage) {
    const double noonish = Moment(12, 5, 9);
    const double day = Moment(0, 0, 0);
    const FormatCase cases[] = {
        {nullptr, noonish, "9/4/24 12:05:09 pm"},
        {[](RegionalSettings& s) {
             s.ShortDateFormat = "dd.MM.yyyy";
             s.HourLeadingZero = true;
             s.TwelveHourClock = false;
         },
         noonish, "04.09.2024 12:05:09"},
        // The time is left out at midnight, milliseconds not counted.
        {nullptr, Moment(0, 0, 0), "9/4/24"},
        {nullptr, Moment(0, 0, 0, 400), "9/4/24"},
        {nullptr, Moment(0, 0, 0, 500) + 1e-12, "9/4/24"},
        {nullptr, Moment(0, 0, 1), "9/4/24 12:00:01 am"},
        {nullptr, Moment(0, 30, 0), "9/4/24 12:30:00 am"},
        {nullptr, Moment(12, 0, 0), "9/4/24 12:00:00 pm"},
        {nullptr, Moment(13, 5, 9), "9/4/24 1:05:09 pm"},
        {nullptr, Moment(23, 59, 59), "9/4/24 11:59:59 pm"},
        // A time of day 999.5 ms past a second rounds up to the next one.
        {nullptr, Moment(13, 5, 9) + 999.6 / 86400000, "9/4/24 1:05:10 pm"},
        // Days and months in every form (at midnight: the date alone).
        {DateFormat("d dd ddd dddd ddddd|"), day, "4 04 Wed Wednesday |"},
        {DateFormat("m mm mmm mmmm mmmmm"), day, "9 09 Sep September September"},
        {DateFormat("y yy yyy yyyy yyyyy"), day, "24 24 2024 2024 2024"},
        {DateFormat("D/M/YYYY"), day, "4/9/2024"},
        {DateFormat("dD"), day, "44"},
        {DateFormat("DDDD, MMMM d"), day + 4, "Sunday, September 8"},
        // m after h is the minute, whatever stands between them but letters.
        {DateFormat("h:m"), noonish, "12:5 12:05:09 pm"},
        {DateFormat("hh'-'mm"), noonish, "12-05 12:05:09 pm"},
        {DateFormat("h x m"), noonish, "12 x 9 12:05:09 pm"},
        {DateFormat("hmm mmm"), noonish, "1205 Sep 12:05:09 pm"},
        {DateFormat("s ss m"), noonish, "9 09 9 12:05:09 pm"},
        // Hours follow AMPM anywhere in the pattern.
        {DateFormat("h AMPM"), Moment(0, 30, 0), "12 am 12:30:00 am"},
        {DateFormat("ampm hh"), Moment(13, 0, 0), "pm 01 1:00:00 pm"},
        {DateFormat("hh"), Moment(13, 0, 0), "13 1:00:00 pm"},
        // Quotes, separators and other characters.
        {DateFormat("'yyyy' \"dd\" 'd\"d'"), day, "yyyy dd d\"d"},
        {DateFormat("d 'open"), day, "4 open"},
        {DateFormat("d.m.y #!-"), day, "4.9.24 #!-"},
        {[](RegionalSettings& s) {
             // A slash in the pattern is a placeholder for DateSeparator, and the colons of the
             // time give way to TimeSeparator in the same way.
             s.ShortDateFormat = "yyyy/mm/dd";
             s.DateSeparator = '-';
             s.TimeSeparator = '.';
         },
         noonish, "2024-09-04 12.05.09 pm"},
        {[](RegionalSettings& s) {
             s.DesignatorFirst = true;
             s.AmDesignator = "AM";
             s.PmDesignator = "PM";
         },
         Moment(9, 5, 0), "9/4/24 AM 9:05:00"},
    };
    for (const auto& c : cases) {
        const RegionalSettings settings = With(c.set);
        EXPECT_EQ(DateTimeText(c.value, settings), c.text)
            << "date format " << settings.ShortDateFormat;
    }
}

TEST(DateTimeText, YearsPast9999) {
    const double last = UnixDateTime(281474976710);  // 10889-08-02 05:31:50
    EXPECT_EQ(DateTimeText(last, With(DateFormat("yyyy-mm-dd"))), "10889-08-02 5:31:50 am");
    EXPECT_EQ(DateTimeText(last, With(DateFormat("yy"))), "89 5:31:50 am");
}

TEST(DateTimeText, StopsAt256Characters) {
    // At midnight no time follows, so this tests the cut on the pattern's own text.
    const std::string longFormat(300, '#');
    EXPECT_EQ(DateTimeText(Moment(0, 0, 0), With(DateFormat(longFormat.c_str()))),
              std::string(256, '#'));
    // The limit covers date and time together: 250 characters leave room for 6 of the 12 that the
    // space and 12:05:09 pm would take.
    const std::string nearlyFull(250, '#');
    const std::string text = DateTimeText(Moment(12, 5, 9), With(DateFormat(nearlyFull.c_str())));
    EXPECT_EQ(text.substr(0, 250), nearlyFull);
    EXPECT_EQ(text.substr(250), " 12:05");  // the time cut after 256 characters
}

// --- Regional settings from the locale --------------------------------------

LocaleTimeStrings EnglishUs() {
    LocaleTimeStrings l;
    l.Codeset = "UTF-8";
    l.DateFormat = "%m/%d/%Y";
    // %r means the locale's own 12-hour form, so MapLocaleTime has to look in TimeFormatAmPm for
    // the order and the hour style. The row that changes TimeFormatAmPm relies on this.
    l.TimeFormat = "%r";
    l.TimeFormatAmPm = "%I:%M:%S %p";
    l.AmString = "AM";
    l.PmString = "PM";
    return l;
}

struct LocaleCase {
    std::function<void(LocaleTimeStrings&)> set;
    double value;
    const char* text;
};

// Each row formats a moment with the mapped settings, so a setting is judged by the text it
// produces. A date format that can't be mapped is dropped as a whole for the default pattern while
// the time still follows the locale, which gives 9/4/24 with the locale's capital PM.
TEST(MapLocaleTime, TurnsLocaleFormatsIntoTheRecord) {
    const double noonish = Moment(12, 5, 9);
    // An hour below 10 shows whether the leading zero was taken over; 12 could not.
    const double morning = Moment(9, 5, 9);
    const LocaleCase cases[] = {
        {nullptr, noonish, "09/04/2024 12:05:09 PM"},
        {nullptr, morning, "09/04/2024 09:05:09 AM"},
        {[](LocaleTimeStrings& l) {
             l.DateFormat = "%d.%m.%Y";
             l.TimeFormat = "%T";
             l.AmString = "";
             l.PmString = "";
         },
         morning, "04.09.2024 09:05:09"},
        {[](LocaleTimeStrings& l) {
             l.DateFormat = "%-d/%-m/%y";
             l.TimeFormat = "%H.%M.%S";
         },
         morning, "4/9/24 09.05.09"},
        {[](LocaleTimeStrings& l) {
             l.DateFormat = "%F";
             // %k pads the hour with a space, which maps to no leading zero. The seconds are
             // written although this format has none.
             l.TimeFormat = "%k:%M";
         },
         morning, "2024-09-04 9:05:09"},
        {[](LocaleTimeStrings& l) {
             l.DateFormat = "%e %b %Y";
             l.TimeFormatAmPm = "%p %l:%M:%S";
             l.AmString = "a.m.";
         },
         morning, "4 Sep 2024 a.m. 9:05:09"},
        {[](LocaleTimeStrings& l) {
             // The words between the fields must stay literal in the mapped pattern, or the d of
             // de would be read as the day.
             l.DateFormat = "%A %d de %B de %Y";
             l.TimeFormat = "%R";
             // Day names count from Sunday and month names from January, both from 0, so 3 is
             // Wednesday and 8 is September. The two-byte UTF-8 letter comes out as the single
             // Windows-1252 byte E9.
             l.DayNames[3] = "mi\xC3\xA9rcoles";
             l.MonthNames[8] = "septiembre";
         },
         noonish, "mi\xE9rcoles 04 de septiembre de 2024 12:05:09"},
        {[](LocaleTimeStrings& l) { l.DateFormat = "%D"; }, noonish, "09/04/24 12:05:09 PM"},
        {[](LocaleTimeStrings& l) { l.DateFormat = "%d/%m %H:%M"; }, noonish,
         "9/4/24 12:05:09 PM"},  // hours in a date format: not mapped
        {[](LocaleTimeStrings& l) { l.DateFormat = "%Ey"; }, noonish, "9/4/24 12:05:09 PM"},
        {[](LocaleTimeStrings& l) { l.DateFormat = "%Y\xE5\xB9\xB4%m"; }, noonish,
         "9/4/24 12:05:09 PM"},  // no Windows-1252 form
        {[](LocaleTimeStrings& l) {
             l.DateFormat = "%a %d/%m";
             // The fallback is for the name alone: the date format is still used, which gives Wed
             // 04/09.
             l.Codeset = "ISO-8859-5";
             l.ShortDayNames[3] = "\xD1\xE0";
         },
         noonish, "Wed 04/09 12:05:09 PM"},  // non-ASCII outside UTF-8: default
        {[](LocaleTimeStrings& l) {
             l.DateFormat = "%b";
             l.ShortMonthNames[8] = std::string("\xC3");  // broken UTF-8
             l.TimeFormat = "%X";
         },
         noonish, "Sep 12:05:09 PM"},
        {[](LocaleTimeStrings& l) { l.DateFormat = "%Y.%m.%d. %d:%m"; }, noonish,
         "2024.09.04. 04:09 12:05:09 PM"},
    };
    for (const auto& c : cases) {
        LocaleTimeStrings strings = EnglishUs();
        if (c.set) c.set(strings);
        EXPECT_EQ(DateTimeText(c.value, MapLocaleTime(strings)), c.text) << strings.DateFormat;
    }
}

TEST(MapLocaleTime, SeparatorsGoIntoTheRecord) {
    LocaleTimeStrings l = EnglishUs();
    l.DateFormat = "%d.%m.%Y";
    l.TimeFormat = "%H.%M.%S";
    const RegionalSettings s = MapLocaleTime(l);
    // The pattern holds slashes and the dot is kept apart in DateSeparator. DateTimeText puts it
    // back, so the text still reads 04.09.2024.
    EXPECT_EQ(s.ShortDateFormat, "dd/mm/yyyy");
    EXPECT_EQ(s.DateSeparator, '.');
    EXPECT_EQ(s.TimeSeparator, '.');
    // %H decides for the 24-hour clock even though the record still has AM and PM strings.
    EXPECT_FALSE(s.TwelveHourClock);
    EXPECT_TRUE(s.HourLeadingZero);
}

TEST(MapLocaleTime, EmptyStringsKeepTheDefaults) {
    LocaleTimeStrings empty;
    const RegionalSettings mapped = MapLocaleTime(empty);
    const RegionalSettings defaults;
    EXPECT_EQ(mapped.ShortDateFormat, defaults.ShortDateFormat);
    EXPECT_EQ(mapped.LongTimeFormat(), defaults.LongTimeFormat());
    EXPECT_EQ(mapped.AmDesignator, "am");
    EXPECT_EQ(mapped.LongMonthNames, defaults.LongMonthNames);
    EXPECT_EQ(mapped.ShortDayNames, defaults.ShortDayNames);
}

TEST(RegionalSettingsFromLocale, TheCLocaleGivesTheDefaults) {
    const char* saved = std::getenv("LC_ALL");
    // setenv may invalidate the text getenv points to, so it is copied first. Later, saved just
    // tells whether the variable was set.
    const std::string previous = saved ? saved : "";
    for (const char* name : {"C", "POSIX", "C.UTF-8"}) {
        setenv("LC_ALL", name, 1);
        const RegionalSettings s = RegionalSettingsFromLocale();
        SCOPED_TRACE(name);
        // These checks are EXPECT and not ASSERT: a fatal failure would return before LC_ALL is
        // put back.
        EXPECT_EQ(DateTimeText(Moment(13, 5, 9), s), "9/4/24 1:05:09 pm");
        EXPECT_EQ(s.LongMonthNames[8], "September");
    }
    // previous is empty both for an unset and for an empty variable, so the pointer decides
    // between setting it again and removing it.
    if (saved) {
        setenv("LC_ALL", previous.c_str(), 1);
    } else {
        unsetenv("LC_ALL");
    }
}

}  // namespace
}  // namespace velkor
