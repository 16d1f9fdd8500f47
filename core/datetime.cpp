// SPDX-License-Identifier: GPL-3.0-or-later
#include "datetime.h"

#include <langinfo.h>
#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "cp1252.h"

namespace velkor {

namespace {

constexpr std::int64_t kMsPerDay = 86400000;
constexpr std::int64_t kUnixEpochDay = 25569;  // 1970-01-01 counted from 1899-12-30
// In bytes; DateTimeText cuts its result to this.
constexpr std::size_t kMaxTextLength = 256;

// SetDate fills the date fields and leaves the time of day to its caller.
struct Moment {
    std::int64_t year;
    int month;      // 1..12
    int day;        // 1..31
    int dayOfWeek;  // 0 = Sunday
    int hour, minute, second;
};

// Rounds down instead of toward zero, for a positive b. FloorDiv(-1, 86400000) is -1, so the
// remainder its callers compute stays in the range 0 to b - 1, here 86399999, for moments before
// the epoch too.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - (a % b != 0 && a < 0);
}

// The Gregorian date of a day counted from 1970-01-01 (civil-from-days with
// 400-year eras).
void SetDate(Moment& m, std::int64_t unixDay) {
    // Days are now counted from 1 March of year 0. With years starting in March, a leap day is the
    // last day of its year and does not shift the months before it.
    const std::int64_t z = unixDay + 719468;
    // 146097 is the number of days in 400 Gregorian years.
    const std::int64_t era = FloorDiv(z, 146097);
    const std::int64_t dayOfEra = z - era * 146097;
    // The corrections take out the leap days so that dividing by 365 gives a year from 0 to 399.
    // Day 0 (1970-01-01) has era 4 and dayOfEra 135080, which gives (135080 - 92 + 3 - 0) / 365 =
    // 369.
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Five months from March on span 153 days, which this linear formula and its inverse on the
    // next line rely on. For 1970-01-01 dayOfYear is 306, so shiftedMonth is 10 and the day is 306
    // - 306 + 1 = 1.
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;  // March = 0
    m.day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    m.month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    // January and February close the March-based year, so they belong to the next calendar year:
    // 369 + 1600 + 1 = 1970.
    m.year = yearOfEra + era * 400 + (m.month <= 2);
    // The second modulo keeps days before the epoch in range: day -1 gives 3, a Wednesday.
    m.dayOfWeek = static_cast<int>(((unixDay + 4) % 7 + 7) % 7);  // 1970-01-01 was a Thursday
}

// Takes milliseconds counted from 1899-12-30, hence the shift to the Unix day before SetDate.
// Parts of a second are dropped.
Moment FromMilliseconds(std::int64_t ms) {
    Moment m{};
    const std::int64_t day = FloorDiv(ms, kMsPerDay);
    const std::int64_t msOfDay = ms - day * kMsPerDay;
    SetDate(m, day - kUnixEpochDay);
    m.hour = static_cast<int>(msOfDay / 3600000);
    m.minute = static_cast<int>(msOfDay / 60000 % 60);
    m.second = static_cast<int>(msOfDay / 1000 % 60);
    return m;
}

// The value in whole milliseconds, ties to even; far beyond any date the
// program shows, the count is held at a bound instead of overflowing.
std::int64_t Milliseconds(double value) {
    constexpr long double kBound = 1e17L;
    // Rounding to whole milliseconds first keeps a value a hair below a full second from showing
    // the second before it.
    long double ms = std::nearbyint(static_cast<long double>(value) * kMsPerDay);
    // Written as a negation so that NaN, which fails every ordering comparison, also lands on the
    // bound. Converting NaN or an out-of-range value to an integer would be undefined.
    if (!(ms > -kBound)) ms = -kBound;
    if (ms > kBound) ms = kBound;
    return static_cast<std::int64_t>(ms);
}

// Changes ASCII letters only, whatever the C locale, so Windows-1252 bytes in a pattern pass
// unchanged.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
bool IsLetter(char c) {
    return Lower(c) >= 'a' && Lower(c) <= 'z';
}

bool IsAmPmAt(std::string_view pattern, std::size_t i) {
    constexpr std::string_view kAmPm = "ampm";
    // The subtraction is unsigned, so i must not exceed the pattern's length.
    if (pattern.size() - i < kAmPm.size()) return false;
    for (std::size_t k = 0; k < kAmPm.size(); ++k) {
        if (Lower(pattern[i + k]) != kAmPm[k]) return false;
    }
    return true;
}

// Searched before any output, because an hour written ahead of the designator already depends on
// the answer.
bool HoldsAmPm(std::string_view pattern) {
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (IsAmPmAt(pattern, i)) return true;
    }
    return false;
}

// Pads with zeros up to minDigits and does not cut longer numbers: 7 with 2 gives "07", 1970 with
// 2 gives "1970".
void AppendNumber(std::string& out, std::int64_t n, int minDigits) {
    char digits[24];
    const auto length = static_cast<int>(std::to_chars(digits, digits + 24, n).ptr - digits);
    if (length < minDigits) out.append(static_cast<std::size_t>(minDigits - length), '0');
    out.append(digits, static_cast<std::size_t>(length));
}

// Expects n from 0 to 99. Returns the position after the digits and writes no terminating zero.
char* TwoDigits(char* out, int n) {
    out[0] = static_cast<char>('0' + n / 10);
    out[1] = static_cast<char>('0' + n % 10);
    return out + 2;
}

// Writes a pattern of the short date or long time format, element by element.
class PatternWriter {
  public:
    // Keeps references, so the text, moment and settings must outlive the writer.
    PatternWriter(std::string& out, const Moment& m, const RegionalSettings& s)
        : out_(out), m_(m), s_(s) {}

    // Appends to the text, so one writer can serve several patterns in turn. The last letter seen
    // tells minutes from months: in "hh:mm" the colon leaves it at 'h', so "mm" gives the minute.
    void Write(std::string_view pattern) {
        const bool twelveHour = HoldsAmPm(pattern);
        char lastLetter = 0;
        std::size_t i = 0;
        while (i < pattern.size()) {
            const char c = pattern[i];
            if (c == '"' || c == '\'') {
                // A quote without a partner runs to the end of the pattern: find gives npos, min
                // turns it into the size, and the loop then ends.
                const std::size_t close = std::min(pattern.find(c, i + 1), pattern.size());
                out_.append(pattern.substr(i + 1, close - i - 1));
                i = close + 1;
                continue;
            }
            // Must come before the run is measured, or the m inside the designator would be
            // written as a month.
            if (IsAmPmAt(pattern, i)) {
                out_ += m_.hour < 12 ? s_.AmDesignator : s_.PmDesignator;
                lastLetter = 'a';
                i += 4;
                continue;
            }
            std::size_t run = 1;
            while (i + run < pattern.size() && pattern[i + run] == c) ++run;
            WriteElement(c, static_cast<int>(run), lastLetter == 'h', twelveHour);
            // Updated after the element is written, so WriteElement is told about the letter
            // before it. Separators do not reset it.
            if (IsLetter(c)) lastLetter = Lower(c);
            i += run;
        }
    }

  private:
    void WriteElement(char c, int run, bool afterHour, bool twelveHour) {
        switch (Lower(c)) {
            case 'd':
                return WriteDay(run);
            case 'm':
                // Three or more m's name the month even after an hour.
                if (run <= 2 && afterHour) return AppendNumber(out_, m_.minute, run);
                return WriteMonth(run);
            case 'y':
                // The added 100 keeps the remainder from being negative for years below zero; 1970
                // gives "70" and 2005 gives "05".
                if (run <= 2) return AppendNumber(out_, (m_.year % 100 + 100) % 100, 2);
                return AppendNumber(out_, m_.year, 4);
            case 'h':
                return AppendNumber(out_, twelveHour ? TwelveHour() : m_.hour, Digits(run));
            case 's':
                return AppendNumber(out_, m_.second, Digits(run));
            case '/':
                // The slash and colon are placeholders, replaced by the separators of the
                // settings.
                out_.append(static_cast<std::size_t>(run), s_.DateSeparator);
                return;
            case ':':
                out_.append(static_cast<std::size_t>(run), s_.TimeSeparator);
                return;
            default:
                out_.append(static_cast<std::size_t>(run), c);
                return;
        }
    }

    // One or two letters give the number, padded to that many digits; three and four select the
    // short and long name.
    void WriteDay(int run) {
        if (run <= 2) return AppendNumber(out_, m_.day, run);
        if (run == 3) out_ += s_.ShortDayNames[static_cast<std::size_t>(m_.dayOfWeek)];
        if (run == 4) out_ += s_.LongDayNames[static_cast<std::size_t>(m_.dayOfWeek)];
    }

    void WriteMonth(int run) {
        if (run <= 2) return AppendNumber(out_, m_.month, run);
        const auto index = static_cast<std::size_t>(m_.month - 1);
        out_ += run == 3 ? s_.ShortMonthNames[index] : s_.LongMonthNames[index];
    }

    // Hours 0 and 12 both show as 12; 13 shows as 1.
    int TwelveHour() const { return m_.hour % 12 == 0 ? 12 : m_.hour % 12; }
    static int Digits(int run) { return run == 1 ? 1 : 2; }

    std::string& out_;
    const Moment& m_;
    const RegionalSettings& s_;
};

// --- Reading the locale ------------------------------------------------------

// One piece of a strftime format: a conversion with its flag, or literal text.
struct FormatToken {
    // Tells which members count: literal is filled only when this is 0.
    char conversion = 0;  // 0 for literal text
    char flag = 0;        // '-', '_', '0', '^', '#' or 0
    char modifier = 0;    // 'E', 'O' or 0
    std::string literal;
};

// Neighbouring literal characters share one token, so "%H:%M" becomes exactly H, ":" and M.
// MapTimeFormat relies on this when it looks for the separator between hour and minute. Field
// widths are skipped, and a lone % at the end is kept as text.
std::vector<FormatToken> Tokenize(std::string_view format) {
    std::vector<FormatToken> tokens;
    auto literal = [&tokens](char c) {
        if (tokens.empty() || tokens.back().conversion != 0) tokens.emplace_back();
        tokens.back().literal += c;
    };
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            literal(format[i]);
            continue;
        }
        FormatToken token;
        ++i;
        if (std::string_view("-_0^#").find(format[i]) != std::string_view::npos) {
            token.flag = format[i++];
        }
        while (i < format.size() && format[i] >= '0' && format[i] <= '9') ++i;
        if (i < format.size() && (format[i] == 'E' || format[i] == 'O'))
            token.modifier = format[i++];
        // A conversion cut off by the end of the format is dropped.
        if (i == format.size()) break;
        if (format[i] == '%') {
            literal('%');
            continue;
        }
        token.conversion = format[i];
        tokens.push_back(token);
    }
    return tokens;
}

// A locale text in Windows-1252: plain ASCII as it is, other text only from a
// UTF-8 locale.
std::optional<std::string> LocaleText(const std::string& text, const std::string& codeset) {
    // ASCII is tested first so that plain text is accepted whatever the codeset is called.
    bool ascii = true;
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return text;
    if (codeset == "UTF-8" || codeset == "utf8") return Utf8ToCp1252(text);
    return std::nullopt;
}

// Empty or unconvertible text leaves the field as it was, so the default survives in a locale that
// has no AM or PM text.
void SetText(std::string& field, const std::string& text, const std::string& codeset) {
    if (text.empty()) return;
    if (auto converted = LocaleText(text, codeset)) field = *converted;
}

// The separator is the character that each unquoted '/' in the pattern stands for, or 0 when the
// format supplied none.
struct DatePattern {
    std::string pattern;
    char separator = 0;
};

// Letters, quotes and separator characters that are not the date separator
// stand for themselves only inside quotes.
void AppendLiteral(DatePattern& date, char c) {
    // Without quotes PatternWriter would take a 'd' for the day and a '/' for the configured
    // separator.
    if (IsLetter(c) || c == '/' || c == ':') {
        date.pattern += std::string("\"") + c + "\"";
    } else if (c == '"') {
        // PatternWriter ends quoted text at the same mark that opened it, so each kind of quote is
        // wrapped in the other.
        date.pattern += "'\"'";
    } else if (c == '\'') {
        date.pattern += "\"'\"";
    } else if (c == ' ' || (c >= '0' && c <= '9') || static_cast<unsigned char>(c) >= 0x80) {
        date.pattern += c;
    } else {
        // The first punctuation mark met becomes the date separator, and later different ones
        // stand for themselves. "%d.%m.%Y" thus gives "dd/mm/yyyy" with '.' as separator.
        if (date.separator == 0) date.separator = c;
        date.pattern += c == date.separator ? '/' : c;
    }
}

// False means the conversion has no counterpart in the pattern language; MapDateFormat then gives
// up the whole format rather than show a date with a part left out.
bool AppendDateConversion(DatePattern& date, const FormatToken& token) {
    if (token.modifier == 'E') return false;  // era-based forms
    const bool padded = token.flag != '-' && token.flag != '_';
    switch (token.conversion) {
        case 'd':
            date.pattern += padded ? "dd" : "d";
            return true;
        case 'e':
            // Unlike %d, %e has no leading zero unless the 0 flag asks for one.
            date.pattern += token.flag == '0' ? "dd" : "d";
            return true;
        case 'm':
            date.pattern += padded ? "mm" : "m";
            return true;
        case 'y':
            date.pattern += "yy";
            return true;
        case 'Y':
            date.pattern += "yyyy";
            return true;
        case 'b':
        case 'h':
            date.pattern += "mmm";
            return true;
        case 'B':
            date.pattern += "mmmm";
            return true;
        case 'a':
            date.pattern += "ddd";
            return true;
        case 'A':
            date.pattern += "dddd";
            return true;
        case 'n':
        case 't':
            date.pattern += ' ';
            return true;
        default:
            return false;
    }
}

// The tokens of a format with the short-hands %D, %F, %T, %R written out, and
// %r as the locale's 12-hour time format.
std::vector<FormatToken> ExpandedTokens(std::string_view format, std::string_view amPmFormat) {
    // Expansion goes one level deep. Tokens own their text, so none of them refers to the format
    // strings afterwards.
    std::vector<FormatToken> tokens;
    for (const FormatToken& token : Tokenize(format)) {
        std::string_view expansion;
        switch (token.conversion) {
            case 'D':
                expansion = "%m/%d/%y";
                break;
            case 'F':
                expansion = "%Y-%m-%d";
                break;
            case 'T':
                expansion = "%H:%M:%S";
                break;
            case 'R':
                expansion = "%H:%M";
                break;
            case 'r':
                expansion = amPmFormat;
                break;
            default:
                tokens.push_back(token);
                continue;
        }
        for (const FormatToken& inner : Tokenize(expansion)) {
            // An %r inside the 12-hour format itself would refer back to that format, so it is
            // dropped.
            if (inner.conversion != 'r') tokens.push_back(inner);
        }
    }
    return tokens;
}

std::optional<DatePattern> MapDateFormat(std::string_view format) {
    DatePattern date;
    // With an empty 12-hour format, %r adds nothing to a date.
    for (const FormatToken& token : ExpandedTokens(format, "")) {
        if (token.conversion == 0) {
            for (char c : token.literal) AppendLiteral(date, c);
        } else if (!AppendDateConversion(date, token)) {
            return std::nullopt;
        }
    }
    if (date.pattern.empty()) return std::nullopt;
    return date;
}

// The first hour conversion decides all the clock settings; without one, they keep their values.
void MapTimeFormat(RegionalSettings& s, const std::vector<FormatToken>& tokens) {
    bool designatorSeen = false;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const FormatToken& token = tokens[i];
        const char c = token.conversion;
        // Recorded on the way to the hour, so it is true at that point only if the designator
        // comes first, as in "%p %I:%M".
        if (c == 'p' || c == 'P') designatorSeen = true;
        if (c != 'H' && c != 'k' && c != 'I' && c != 'l') continue;
        s.TwelveHourClock = c == 'I' || c == 'l';
        s.HourLeadingZero =
            (c == 'H' || c == 'I') ? token.flag != '-' && token.flag != '_' : token.flag == '0';
        s.DesignatorFirst = s.TwelveHourClock && designatorSeen;
        // Only a single character directly between hour and minute can be the separator, since the
        // setting holds one character. With anything longer the default stays.
        if (i + 2 < tokens.size() && tokens[i + 1].literal.size() == 1 &&
            tokens[i + 2].conversion == 'M') {
            s.TimeSeparator = tokens[i + 1].literal[0];
        }
        return;
    }
}

// Follows the POSIX precedence, in which LC_ALL overrides LC_TIME and LANG comes last. A variable
// set to nothing counts as unset.
std::string EnvironmentLocaleName() {
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return value;
    }
    return "C";
}

// The prefix test also catches names with a codeset, such as "C.UTF-8".
bool IsCLocale(const std::string& name) {
    return name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

}  // namespace

// Minutes and seconds have two digits in each form; only the hour's zero varies. A 12-hour clock
// without leading zero gives "h:mm:ss AMPM", or "AMPM h:mm:ss" with the designator first.
std::string RegionalSettings::LongTimeFormat() const {
    std::string format = HourLeadingZero ? "hh:mm:ss" : "h:mm:ss";
    if (!TwelveHourClock) return format;
    return DesignatorFirst ? "AMPM " + format : format + " AMPM";
}

// Starts from the default settings and replaces each piece only when its locale text can be used,
// so one unsuitable string does not cost the others.
RegionalSettings MapLocaleTime(const LocaleTimeStrings& strings) {
    RegionalSettings s;
    const std::string& codeset = strings.Codeset;
    if (auto format = LocaleText(strings.DateFormat, codeset)) {
        if (auto date = MapDateFormat(*format)) {
            s.ShortDateFormat = date->pattern;
            if (date->separator != 0) s.DateSeparator = date->separator;
        }
    }
    const auto timeFormat = LocaleText(strings.TimeFormat, codeset);
    const auto amPmFormat = LocaleText(strings.TimeFormatAmPm, codeset);
    // Both texts must have converted, since the time format may be just %r and then takes its
    // content from the 12-hour format.
    if (timeFormat && amPmFormat) MapTimeFormat(s, ExpandedTokens(*timeFormat, *amPmFormat));
    SetText(s.AmDesignator, strings.AmString, codeset);
    SetText(s.PmDesignator, strings.PmString, codeset);
    for (std::size_t i = 0; i < 7; ++i) {
        SetText(s.LongDayNames[i], strings.DayNames[i], codeset);
        SetText(s.ShortDayNames[i], strings.ShortDayNames[i], codeset);
    }
    for (std::size_t i = 0; i < 12; ++i) {
        SetText(s.LongMonthNames[i], strings.MonthNames[i], codeset);
        SetText(s.ShortMonthNames[i], strings.ShortMonthNames[i], codeset);
    }
    return s;
}

RegionalSettings RegionalSettingsFromLocale() {
    const std::string name = EnvironmentLocaleName();
    // The C locale means the built-in defaults, not the C library's own date formats.
    if (IsCLocale(name)) return {};
    // A locale object of our own: the process's C locale for numbers stays.
    const locale_t locale = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, name.c_str(), locale_t{});
    // A name the system does not know also gives the defaults.
    if (locale == locale_t{}) return {};
    // Copies the text at once, because the library's pointer may not be used after the locale is
    // freed.
    auto item = [locale](nl_item id) { return std::string(nl_langinfo_l(id, locale)); };
    LocaleTimeStrings strings;
    strings.Codeset = item(CODESET);
    strings.DateFormat = item(D_FMT);
    strings.TimeFormat = item(T_FMT);
    strings.TimeFormatAmPm = item(T_FMT_AMPM);
    strings.AmString = item(AM_STR);
    strings.PmString = item(PM_STR);
    for (int i = 0; i < 7; ++i) {
        // The library's day 1 is Sunday, which matches dayOfWeek 0 as PatternWriter uses it for an
        // index.
        strings.DayNames[static_cast<std::size_t>(i)] = item(DAY_1 + i);
        strings.ShortDayNames[static_cast<std::size_t>(i)] = item(ABDAY_1 + i);
    }
    for (int i = 0; i < 12; ++i) {
        strings.MonthNames[static_cast<std::size_t>(i)] = item(MON_1 + i);
        strings.ShortMonthNames[static_cast<std::size_t>(i)] = item(ABMON_1 + i);
    }
    freelocale(locale);
    return MapLocaleTime(strings);
}

// Gives days since 1899-12-30 with the time as fraction: 43200 seconds become 25569.5. The sum is
// made in long double and rounded to double once, at the end.
double UnixDateTime(std::int64_t seconds) {
    return static_cast<double>(static_cast<long double>(seconds) / 86400.0L + kUnixEpochDay);
}

std::string DateTimeText(double value, const RegionalSettings& settings) {
    const Moment m = FromMilliseconds(Milliseconds(value));
    std::string text;
    PatternWriter writer(text, m, settings);
    writer.Write(settings.ShortDateFormat);
    // Midnight shows the date alone. As fractions of a second were dropped, so does any moment
    // within the first second of a day.
    if (m.hour != 0 || m.minute != 0 || m.second != 0) {
        text += ' ';
        writer.Write(settings.LongTimeFormat());
    }
    if (text.size() > kMaxTextLength) text.resize(kMaxTextLength);
    return text;
}

// Writes straight into the caller's buffer without using the regional settings. Years 0 to 9999
// take 20 characters, other years may take more; no terminating zero is added, and the result
// points just past the 'Z'.
char* WriteIsoDateTime(char* out, std::int64_t seconds) {
    constexpr std::int64_t kSecondsPerDay = 86400;
    const std::int64_t day = FloorDiv(seconds, kSecondsPerDay);
    // Lies in 0 to 86399 thanks to the floor: -1 gives day -1 and second 86399, written as
    // 1969-12-31T23:59:59Z.
    const auto second = static_cast<int>(seconds - day * kSecondsPerDay);
    Moment m{};
    SetDate(m, day);
    // TwoDigits can show only 0 to 99, so a year outside four digits is written at its full
    // length, with its sign if negative.
    if (m.year >= 0 && m.year < 10000) {
        out = TwoDigits(out, static_cast<int>(m.year / 100));
        out = TwoDigits(out, static_cast<int>(m.year % 100));
    } else {
        out = std::to_chars(out, out + 20, m.year).ptr;
    }
    *out++ = '-';
    out = TwoDigits(out, m.month);
    *out++ = '-';
    out = TwoDigits(out, m.day);
    *out++ = 'T';
    out = TwoDigits(out, second / 3600);
    *out++ = ':';
    out = TwoDigits(out, second / 60 % 60);
    *out++ = ':';
    out = TwoDigits(out, second % 60);
    *out++ = 'Z';
    return out;
}

}  // namespace velkor
