/*
 * Splits a count of seconds into whole days and a second of the day, turns the days into a civil
 * date by integer arithmetic, and writes each field at a moving pointer. No terminating null is
 * added, so the returned end is what bounds the text.
 */
#include "isotime.h"

#include <charconv>

namespace velkor {

namespace {

struct CivilDate {
    std::int64_t year;
    int month;
    int day;
};

// The proleptic Gregorian date of a count of days since 1970-01-01, by whole
// 400-year eras (H. Hinnant's days-to-civil).
CivilDate DateOfDay(std::int64_t days) {
    // Day 0 becomes 0000-03-01, which puts the leap day last in its year: 1970-01-01 is day 135080
    // of era 4, then day 306 of year 369.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;  // March is 0
    const auto day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const auto month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    // January and February belong to the year begun the March before, hence the added 1: 369 +
    // 1600 + 1 = 1970.
    const std::int64_t year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2);
    return {year, month, day};
}

// Needs n from 0 to 99; a larger one would not give digits.
char* TwoDigits(char* out, int n) {
    out[0] = static_cast<char>('0' + n / 10);
    out[1] = static_cast<char>('0' + n % 10);
    return out + 2;
}

}  // namespace

char* WriteIsoTime(char* out, std::int64_t seconds) {
    constexpr std::int64_t kDay = 86400;
    std::int64_t days = seconds / kDay;
    std::int64_t secondOfDay = seconds % kDay;
    // Division truncates toward zero, so -1 must become day -1, second 86399:
    // 1969-12-31T23:59:59Z.
    if (secondOfDay < 0) {
        secondOfDay += kDay;
        --days;
    }
    const CivilDate date = DateOfDay(days);
    if (date.year >= 0 && date.year < 10000) {
        out = TwoDigits(out, static_cast<int>(date.year / 100));
        out = TwoDigits(out, static_cast<int>(date.year % 100));
    } else {
        out = std::to_chars(out, out + 20, date.year).ptr;
    }
    *out++ = '-';
    out = TwoDigits(out, date.month);
    *out++ = '-';
    out = TwoDigits(out, date.day);
    *out++ = 'T';
    const auto second = static_cast<int>(secondOfDay);
    out = TwoDigits(out, second / 3600);
    *out++ = ':';
    out = TwoDigits(out, second / 60 % 60);
    *out++ = ':';
    out = TwoDigits(out, second % 60);
    *out++ = 'Z';
    return out;
}

}  // namespace velkor
