#include "platform/rtl/DateUtils.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace {

constexpr Integer MaxTimeStampDate = DateDelta + 2958465; // 9999-12-31
constexpr Word DaysBeforeMonth[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

[[noreturn]] void RaiseInvalidDateTime(TDateTime value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    throw EConvertError("'" + AnsiString(text) + "' is not a valid date and time");
}

// Milliseconds on a straight time line (day 1 of year 1 starts at DateDelta days before zero).
Int64 DateTimeToMilliseconds(TDateTime dateTime)
{
    const TTimeStamp stamp = DateTimeToTimeStamp(dateTime);
    return Int64(stamp.Date) * MSecsPerDay + stamp.Time;
}

TDateTime MillisecondsToDateTime(Int64 msecs)
{
    Int64 date = msecs / MSecsPerDay;
    Int64 time = msecs % MSecsPerDay;
    if (time < 0) {
        time += MSecsPerDay;
        --date;
    }
    if (date < 1 || date > MaxTimeStampDate)
        throw EConvertError("Date and time out of range");
    return TimeStampToDateTime({Integer(time), Integer(date)});
}

void DecodeStampDate(Integer stampDate, Word& year, Word& month, Word& day)
{
    constexpr Integer D1 = 365, D4 = D1 * 4 + 1, D100 = D4 * 25 - 1, D400 = D100 * 4 + 1;
    Integer days = stampDate - 1;
    Integer y = 1;
    y += days / D400 * 400;
    days %= D400;
    Integer step = days / D100;
    days %= D100;
    if (step == 4) {
        step = 3;
        days += D100;
    }
    y += step * 100 + days / D4 * 4;
    days %= D4;
    step = days / D1;
    days %= D1;
    if (step == 4) {
        step = 3;
        days += D1;
    }
    y += step;
    const auto& table = DaysBeforeMonth[IsLeapYear(y) ? 1 : 0];
    Integer m = 1;
    while (days >= table[m])
        ++m;
    year = Word(y);
    month = Word(m);
    day = Word(days - table[m - 1] + 1);
}

void DecodeStampTime(Integer msecs, Word& hour, Word& min, Word& sec, Word& msec)
{
    hour = Word(msecs / 3600000);
    min = Word(msecs / 60000 % 60);
    sec = Word(msecs / 1000 % 60);
    msec = Word(msecs % 1000);
}

// ---- the clock ----

struct ClockState {
    std::mutex mutex;
    TClockFunction override;
    double offsetDays = 0;
};

ClockState& Clock()
{
    static ClockState state;
    return state;
}

TDateTime SystemNow()
{
    // <chrono> cannot be used: its UCN literals do not survive the GB execution character set.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::time_t seconds = now.tv_sec;
    const long msecs = now.tv_nsec / 1000000;
    std::tm local{};
    localtime_r(&seconds, &local);
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
           EncodeTime(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), Integer(msecs));
}

// ---- formatting ----

class DateTimeFormatter {
public:
    explicit DateTimeFormatter(TDateTime value) : m_value(value) {}

    void Append(std::string_view format);
    AnsiString Result() { return std::move(m_result); }

private:
    void DecodeDatePart();
    void DecodeTimePart();
    size_t RepeatCount(std::string_view format, size_t& pos, char starter) const;
    void AppendNumber(Integer value, size_t digits);
    void AppendHour(std::string_view format, size_t pos, size_t count);
    void AppendAmPm(std::string_view format, size_t& pos);
    void AppendQuoted(std::string_view format, size_t& pos, char quote);
    bool HourFollowedByAmPm(std::string_view format, size_t pos) const;

    TDateTime m_value;
    AnsiString m_result;
    int m_level = 0;
    bool m_use12Hour = false;
    bool m_haveDate = false;
    bool m_haveTime = false;
    Word m_year = 0, m_month = 0, m_day = 0, m_dayOfWeek = 0;
    Word m_hour = 0, m_min = 0, m_sec = 0, m_msec = 0;
};

bool StartsWithNoCase(std::string_view text, size_t pos, std::string_view what)
{
    if (text.size() - pos < what.size())
        return false;
    for (size_t i = 0; i < what.size(); ++i) {
        char c = text[pos + i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 32);
        if (c != what[i])
            return false;
    }
    return true;
}

void DateTimeFormatter::DecodeDatePart()
{
    if (m_haveDate)
        return;
    DecodeDate(m_value, m_year, m_month, m_day);
    m_dayOfWeek = Word(DayOfWeek(m_value));
    m_haveDate = true;
}

void DateTimeFormatter::DecodeTimePart()
{
    if (m_haveTime)
        return;
    DecodeTime(m_value, m_hour, m_min, m_sec, m_msec);
    m_haveTime = true;
}

size_t DateTimeFormatter::RepeatCount(std::string_view format, size_t& pos, char starter) const
{
    const size_t start = pos;
    while (pos < format.size() && format[pos] == starter)
        ++pos;
    return pos - start + 1;
}

void DateTimeFormatter::AppendNumber(Integer value, size_t digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", int(digits), value);
    m_result += text;
}

// An hour prints on the 12-hour clock when an AM/PM marker follows before the next hour specifier.
bool DateTimeFormatter::HourFollowedByAmPm(std::string_view format, size_t pos) const
{
    bool quoted = false;
    while (pos < format.size()) {
        const char c = format[pos];
        if (IsDBCSLeadByte(Byte(c))) {
            pos += 2;
            continue;
        }
        if ((c == 'A' || c == 'a') && !quoted)
            return StartsWithNoCase(format, pos, "AM/PM") || StartsWithNoCase(format, pos, "A/P") ||
                   StartsWithNoCase(format, pos, "AMPM");
        if (c == 'H' || c == 'h')
            return false;
        if (c == '\'' || c == '"')
            quoted = !quoted;
        ++pos;
    }
    return false;
}

void DateTimeFormatter::AppendHour(std::string_view format, size_t pos, size_t count)
{
    DecodeTimePart();
    if (HourFollowedByAmPm(format, pos))
        m_use12Hour = true;
    Integer hour = m_hour;
    if (m_use12Hour) {
        if (hour == 0)
            hour = 12;
        else if (hour > 12)
            hour -= 12;
    }
    AppendNumber(hour, std::min<size_t>(count, 2));
}

// pos is just after the "a" or "A" that starts the marker; the marker's own letters keep their case.
void DateTimeFormatter::AppendAmPm(std::string_view format, size_t& pos)
{
    DecodeTimePart();
    const size_t start = pos - 1;
    const bool pm = m_hour >= 12;
    if (StartsWithNoCase(format, start, "AM/PM")) {
        m_result.append(format.substr(pm ? start + 3 : start, 2));
        pos = start + 5;
        m_use12Hour = true;
    } else if (StartsWithNoCase(format, start, "A/P")) {
        m_result.append(format.substr(pm ? start + 2 : start, 1));
        pos = start + 3;
        m_use12Hour = true;
    } else if (StartsWithNoCase(format, start, "AMPM")) {
        m_result += pm ? FormatSettings().TimePMString : FormatSettings().TimeAMString;
        pos = start + 4;
        m_use12Hour = true;
    } else {
        m_result += format[start];
    }
}

void DateTimeFormatter::AppendQuoted(std::string_view format, size_t& pos, char quote)
{
    const size_t start = pos;
    while (pos < format.size() && format[pos] != quote)
        pos += IsDBCSLeadByte(Byte(format[pos])) && pos + 1 < format.size() ? 2 : 1;
    m_result.append(format.substr(start, pos - start));
    if (pos < format.size())
        ++pos;
}

void DateTimeFormatter::Append(std::string_view format)
{
    // Nested formats (ShortDateFormat inside "c", ...) go two levels deep at most, so a format naming
    // itself cannot recurse forever.
    if (m_level >= 2)
        return;
    ++m_level;
    const TFormatSettings& fs = FormatSettings();
    char lastToken = ' ';
    size_t pos = 0;
    while (pos < format.size()) {
        const char starter = format[pos];
        if (IsDBCSLeadByte(Byte(starter)) && pos + 1 < format.size()) {
            m_result.append(format.substr(pos, 2));
            pos += 2;
            lastToken = ' ';
            continue;
        }
        ++pos;
        char token = starter >= 'a' && starter <= 'z' ? char(starter - 32) : starter;
        if (token >= 'A' && token <= 'Z') {
            if (token == 'M' && lastToken == 'H')
                token = 'N';
            lastToken = token;
        }
        switch (token) {
        case 'Y': {
            const size_t count = RepeatCount(format, pos, starter);
            DecodeDatePart();
            if (count <= 2)
                AppendNumber(m_year % 100, 2);
            else
                AppendNumber(m_year, 4);
            break;
        }
        case 'M': {
            const size_t count = RepeatCount(format, pos, starter);
            DecodeDatePart();
            if (count <= 2)
                AppendNumber(m_month, count);
            else
                m_result += count == 3 ? fs.ShortMonthNames[m_month - 1] : fs.LongMonthNames[m_month - 1];
            break;
        }
        case 'D': {
            const size_t count = RepeatCount(format, pos, starter);
            DecodeDatePart();
            if (count <= 2)
                AppendNumber(m_day, count);
            else if (count == 3)
                m_result += fs.ShortDayNames[m_dayOfWeek - 1];
            else if (count == 4)
                m_result += fs.LongDayNames[m_dayOfWeek - 1];
            else
                Append(count == 5 ? fs.ShortDateFormat : fs.LongDateFormat);
            break;
        }
        case 'H': {
            const size_t count = RepeatCount(format, pos, starter);
            AppendHour(format, pos, count);
            break;
        }
        case 'N': {
            const size_t count = RepeatCount(format, pos, starter);
            DecodeTimePart();
            AppendNumber(m_min, std::min<size_t>(count, 2));
            break;
        }
        case 'S': {
            const size_t count = RepeatCount(format, pos, starter);
            DecodeTimePart();
            AppendNumber(m_sec, std::min<size_t>(count, 2));
            break;
        }
        case 'Z': {
            const size_t count = RepeatCount(format, pos, starter);
            DecodeTimePart();
            AppendNumber(m_msec, std::min<size_t>(count, 3));
            break;
        }
        case 'T': {
            const size_t count = RepeatCount(format, pos, starter);
            Append(count == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat);
            break;
        }
        case 'A': AppendAmPm(format, pos); break;
        case 'C': {
            RepeatCount(format, pos, starter);
            Append(fs.ShortDateFormat);
            DecodeTimePart();
            if (m_hour != 0 || m_min != 0 || m_sec != 0) {
                m_result += ' ';
                Append(fs.LongTimeFormat);
            }
            break;
        }
        case '/':
            if (fs.DateSeparator != '\0')
                m_result += fs.DateSeparator;
            break;
        case ':':
            if (fs.TimeSeparator != '\0')
                m_result += fs.TimeSeparator;
            break;
        case '\'':
        case '"': AppendQuoted(format, pos, starter); break;
        default: m_result += starter; break;
        }
    }
    --m_level;
}

// ---- parsing ----

class DateTimeScanner {
public:
    explicit DateTimeScanner(std::string_view text) : m_text(text) {}

    bool ScanDate(TDateTime& date);
    bool ScanTime(TDateTime& time);
    bool AtEnd() const { return m_pos >= m_text.size(); }
    void Rewind() { m_pos = 0; }

private:
    void ScanBlanks();
    bool ScanNumber(Integer& number, Integer& digits);
    bool ScanChar(char c);
    bool ScanString(std::string_view what);

    std::string_view m_text;
    size_t m_pos = 0;
};

enum class DateOrder { MDY, DMY, YMD };

// The order of the day, month and year comes from the first of them in ShortDateFormat.
DateOrder ShortDateOrder()
{
    for (const char c : FormatSettings().ShortDateFormat) {
        switch (c & 0xDF) {
        case 'E':
        case 'Y': return DateOrder::YMD;
        case 'M': return DateOrder::MDY;
        case 'D': return DateOrder::DMY;
        default: break;
        }
    }
    return DateOrder::MDY;
}

void DateTimeScanner::ScanBlanks()
{
    while (m_pos < m_text.size() && m_text[m_pos] == ' ')
        ++m_pos;
}

// Reads at most the digits that keep the number below 10000, so a long digit run fails instead of wrapping.
bool DateTimeScanner::ScanNumber(Integer& number, Integer& digits)
{
    ScanBlanks();
    size_t i = m_pos;
    Integer n = 0;
    while (i < m_text.size() && m_text[i] >= '0' && m_text[i] <= '9' && n < 1000)
        n = n * 10 + (m_text[i++] - '0');
    if (i == m_pos)
        return false;
    digits = Integer(i - m_pos);
    m_pos = i;
    number = n;
    return true;
}

bool DateTimeScanner::ScanChar(char c)
{
    ScanBlanks();
    if (m_pos < m_text.size() && m_text[m_pos] == c) {
        ++m_pos;
        return true;
    }
    return false;
}

bool DateTimeScanner::ScanString(std::string_view what)
{
    if (what.empty())
        return false;
    ScanBlanks();
    if (m_text.size() - m_pos < what.size())
        return false;
    for (size_t i = 0; i < what.size(); ++i) {
        const char a = m_text[m_pos + i], b = what[i];
        const char ua = a >= 'a' && a <= 'z' ? char(a - 32) : a;
        const char ub = b >= 'a' && b <= 'z' ? char(b - 32) : b;
        if (ua != ub)
            return false;
    }
    m_pos += what.size();
    return true;
}

bool DateTimeScanner::ScanDate(TDateTime& date)
{
    const char sep = FormatSettings().DateSeparator;
    Integer n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
    if (!ScanNumber(n1, l1) || !ScanChar(sep) || !ScanNumber(n2, l2))
        return false;
    const DateOrder order = ShortDateOrder();
    Integer year = 0, month = 0, day = 0;
    if (ScanChar(sep)) {
        if (!ScanNumber(n3, l3))
            return false;
        Integer yearDigits = l3;
        switch (order) {
        case DateOrder::MDY: year = n3, month = n1, day = n2; break;
        case DateOrder::DMY: year = n3, month = n2, day = n1; break;
        case DateOrder::YMD: year = n1, month = n2, day = n3, yearDigits = l1; break;
        }
        if (yearDigits <= 2) {
            const Integer window = FormatSettings().TwoDigitYearCenturyWindow;
            const Integer centuryBase = CurrentYear() - window;
            year += centuryBase / 100 * 100;
            if (window > 0 && year < centuryBase)
                year += 100;
        }
    } else {
        // Two numbers: day and month of the current year.
        year = CurrentYear();
        if (order == DateOrder::DMY)
            day = n1, month = n2;
        else
            month = n1, day = n2;
    }
    ScanChar(sep);
    ScanBlanks();
    return TryEncodeDate(year, month, day, date);
}

bool DateTimeScanner::ScanTime(TDateTime& time)
{
    const TFormatSettings& fs = FormatSettings();
    Integer baseHour = -1;
    if (ScanString(fs.TimeAMString) || ScanString("AM"))
        baseHour = 0;
    else if (ScanString(fs.TimePMString) || ScanString("PM"))
        baseHour = 12;
    Integer hour = 0, min = 0, sec = 0, msec = 0, digits = 0;
    if (!ScanNumber(hour, digits))
        return false;
    if (ScanChar(fs.TimeSeparator)) {
        if (!ScanNumber(min, digits))
            return false;
        if (ScanChar(fs.TimeSeparator)) {
            if (!ScanNumber(sec, digits))
                return false;
            if (ScanChar(fs.DecimalSeparator) && !ScanNumber(msec, digits))
                return false;
        }
    }
    if (baseHour < 0) {
        if (ScanString(fs.TimeAMString) || ScanString("AM"))
            baseHour = 0;
        else if (ScanString(fs.TimePMString) || ScanString("PM"))
            baseHour = 12;
    }
    if (baseHour >= 0) {
        if (hour == 0 || hour > 12)
            return false;
        if (hour == 12)
            hour = 0;
        hour += baseHour;
    }
    ScanBlanks();
    return TryEncodeTime(hour, min, sec, msec, time);
}

} // namespace

// ---- time stamps and encoding ----

TTimeStamp DateTimeToTimeStamp(TDateTime dateTime)
{
    if (!std::isfinite(dateTime) || dateTime <= MinDateTime - 1 || dateTime >= MaxDateTime + 1)
        RaiseInvalidDateTime(dateTime);
    // Rounded to the nearest millisecond (ties to even, as the FPU rounds).
    const Int64 msecs = Int64(std::nearbyint(dateTime * MSecsPerDay));
    const Int64 date = DateDelta + msecs / MSecsPerDay;
    if (date < 1 || date > MaxTimeStampDate)
        RaiseInvalidDateTime(dateTime);
    return {Integer((msecs < 0 ? -msecs : msecs) % MSecsPerDay), Integer(date)};
}

TDateTime TimeStampToDateTime(const TTimeStamp& stamp)
{
    const TDateTime day = stamp.Date - DateDelta;
    const TDateTime time = TDateTime(stamp.Time) / MSecsPerDay;
    return day < 0 ? day - time : day + time;
}

bool IsLeapYear(Integer year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

Word DaysInAMonth(Integer year, Integer month)
{
    if (month < 1 || month > 12)
        return 0;
    const auto& table = DaysBeforeMonth[IsLeapYear(year) ? 1 : 0];
    return Word(table[month] - table[month - 1]);
}

bool TryEncodeDate(Integer year, Integer month, Integer day, TDateTime& date)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(year, month))
        return false;
    const Integer y = year - 1;
    const Integer days = y * 365 + y / 4 - y / 100 + y / 400 + DaysBeforeMonth[IsLeapYear(year) ? 1 : 0][month - 1] +
                         day - DateDelta;
    date = days;
    return true;
}

TDateTime EncodeDate(Integer year, Integer month, Integer day)
{
    TDateTime date = 0;
    if (!TryEncodeDate(year, month, day, date))
        throw EConvertError("Invalid argument to date encode");
    return date;
}

bool TryEncodeTime(Integer hour, Integer min, Integer sec, Integer msec, TDateTime& time)
{
    if (hour < 0 || hour >= HoursPerDay || min < 0 || min >= 60 || sec < 0 || sec >= 60 || msec < 0 || msec >= 1000)
        return false;
    time = TDateTime(hour * 3600000 + min * 60000 + sec * 1000 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(Integer hour, Integer min, Integer sec, Integer msec)
{
    TDateTime time = 0;
    if (!TryEncodeTime(hour, min, sec, msec, time))
        throw EConvertError("Invalid argument to time encode");
    return time;
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time)
{
    const TDateTime day = std::trunc(date);
    const TDateTime dayTime = std::fabs(time - std::trunc(time));
    return day < 0 ? day - dayTime : day + dayTime;
}

bool TryEncodeDateTime(Integer year, Integer month, Integer day, Integer hour, Integer min, Integer sec,
                       Integer msec, TDateTime& dateTime)
{
    TDateTime date = 0, time = 0;
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, min, sec, msec, time))
        return false;
    dateTime = ComposeDateTime(date, time);
    return true;
}

TDateTime EncodeDateTime(Integer year, Integer month, Integer day, Integer hour, Integer min, Integer sec,
                         Integer msec)
{
    return ComposeDateTime(EncodeDate(year, month, day), EncodeTime(hour, min, sec, msec));
}

void DecodeDate(TDateTime date, Word& year, Word& month, Word& day)
{
    DecodeStampDate(DateTimeToTimeStamp(date).Date, year, month, day);
}

void DecodeTime(TDateTime time, Word& hour, Word& min, Word& sec, Word& msec)
{
    DecodeStampTime(DateTimeToTimeStamp(time).Time, hour, min, sec, msec);
}

void DecodeDateTime(TDateTime dateTime, Word& year, Word& month, Word& day, Word& hour, Word& min, Word& sec,
                    Word& msec)
{
    const TTimeStamp stamp = DateTimeToTimeStamp(dateTime);
    DecodeStampDate(stamp.Date, year, month, day);
    DecodeStampTime(stamp.Time, hour, min, sec, msec);
}

// ---- parts ----

Word YearOf(TDateTime dateTime)
{
    Word y, m, d;
    DecodeDate(dateTime, y, m, d);
    return y;
}

Word MonthOf(TDateTime dateTime)
{
    Word y, m, d;
    DecodeDate(dateTime, y, m, d);
    return m;
}

Word DayOf(TDateTime dateTime)
{
    Word y, m, d;
    DecodeDate(dateTime, y, m, d);
    return d;
}

Word HourOf(TDateTime dateTime) { return Word(DateTimeToTimeStamp(dateTime).Time / 3600000); }
Word MinuteOf(TDateTime dateTime) { return Word(DateTimeToTimeStamp(dateTime).Time / 60000 % 60); }
Word SecondOf(TDateTime dateTime) { return Word(DateTimeToTimeStamp(dateTime).Time / 1000 % 60); }
Word MilliSecondOf(TDateTime dateTime) { return Word(DateTimeToTimeStamp(dateTime).Time % 1000); }
TDateTime DateOf(TDateTime dateTime) { return std::trunc(dateTime); }
TDateTime TimeOf(TDateTime dateTime) { return std::fabs(dateTime - std::trunc(dateTime)); }

// Time-stamp day 1 (0001-01-01) was a Monday.
Integer DayOfWeek(TDateTime dateTime) { return DateTimeToTimeStamp(dateTime).Date % 7 + 1; }

Integer DayOfTheWeek(TDateTime dateTime) { return (DateTimeToTimeStamp(dateTime).Date - 1) % 7 + 1; }

TDateTime IncMonth(TDateTime dateTime, Integer months)
{
    Word year, month, day;
    DecodeDate(dateTime, year, month, day);
    const Int64 total = Int64(year) * 12 + (month - 1) + months;
    const Int64 newYear = total / 12;
    const Integer newMonth = Integer(total % 12) + 1;
    if (total < 0 || newYear < 1 || newYear > 9999)
        throw EConvertError("Invalid argument to date encode");
    const Integer newDay = std::min<Integer>(day, DaysInAMonth(Integer(newYear), newMonth));
    return ComposeDateTime(EncodeDate(Integer(newYear), newMonth, newDay), TimeOf(dateTime));
}

TDateTime IncMilliSecond(TDateTime dateTime, Int64 msecs)
{
    return MillisecondsToDateTime(DateTimeToMilliseconds(dateTime) + msecs);
}

TDateTime IncDay(TDateTime dateTime, Integer days) { return IncMilliSecond(dateTime, Int64(days) * MSecsPerDay); }
TDateTime IncHour(TDateTime dateTime, Int64 hours) { return IncMilliSecond(dateTime, hours * 3600000); }
TDateTime IncMinute(TDateTime dateTime, Int64 minutes) { return IncMilliSecond(dateTime, minutes * 60000); }
TDateTime IncSecond(TDateTime dateTime, Int64 seconds) { return IncMilliSecond(dateTime, seconds * 1000); }

Int64 MilliSecondsBetween(TDateTime now, TDateTime then)
{
    const Int64 span = DateTimeToMilliseconds(now) - DateTimeToMilliseconds(then);
    return span < 0 ? -span : span;
}

Int64 SecondsBetween(TDateTime now, TDateTime then) { return MilliSecondsBetween(now, then) / 1000; }
Int64 MinutesBetween(TDateTime now, TDateTime then) { return MilliSecondsBetween(now, then) / 60000; }
Int64 HoursBetween(TDateTime now, TDateTime then) { return MilliSecondsBetween(now, then) / 3600000; }
Integer DaysBetween(TDateTime now, TDateTime then) { return Integer(MilliSecondsBetween(now, then) / MSecsPerDay); }

// ---- the clock ----

TDateTime Now()
{
    TClockFunction clock;
    double offset = 0;
    {
        ClockState& state = Clock();
        std::lock_guard lock(state.mutex);
        clock = state.override;
        offset = state.offsetDays;
    }
    if (clock)
        return clock();
    const TDateTime now = SystemNow();
    return offset == 0 ? now : IncMilliSecond(now, Int64(std::nearbyint(offset * MSecsPerDay)));
}

TDateTime Date() { return DateOf(Now()); }
TDateTime Time() { return TimeOf(Now()); }
Word CurrentYear() { return YearOf(Now()); }

void SetClockForTesting(TDateTime fixedNow)
{
    SetClockForTesting([fixedNow] { return fixedNow; });
}

void SetClockForTesting(TClockFunction clock)
{
    ClockState& state = Clock();
    std::lock_guard lock(state.mutex);
    state.override = std::move(clock);
    state.offsetDays = 0;
}

void SetClockOffsetForTesting(double offsetDays)
{
    ClockState& state = Clock();
    std::lock_guard lock(state.mutex);
    state.override = nullptr;
    state.offsetDays = offsetDays;
}

void ResetClockForTesting() { SetClockOffsetForTesting(0); }

// ---- formatting and parsing ----

void DateTimeToString(AnsiString& result, const AnsiString& format, TDateTime dateTime)
{
    DateTimeFormatter formatter(dateTime);
    formatter.Append(format.empty() ? std::string_view("C") : std::string_view(format));
    result = formatter.Result();
}

AnsiString FormatDateTime(const AnsiString& format, TDateTime dateTime)
{
    AnsiString result;
    DateTimeToString(result, format, dateTime);
    return result;
}

AnsiString DateToStr(TDateTime date) { return FormatDateTime("ddddd", date); }
AnsiString TimeToStr(TDateTime time) { return FormatDateTime("tt", time); }
AnsiString DateTimeToStr(TDateTime dateTime) { return FormatDateTime("", dateTime); }

bool TryStrToDate(const AnsiString& text, TDateTime& date)
{
    DateTimeScanner scanner(text);
    TDateTime value = 0;
    if (!scanner.ScanDate(value) || !scanner.AtEnd())
        return false;
    date = value;
    return true;
}

bool TryStrToTime(const AnsiString& text, TDateTime& time)
{
    DateTimeScanner scanner(text);
    TDateTime value = 0;
    if (!scanner.ScanTime(value) || !scanner.AtEnd())
        return false;
    time = value;
    return true;
}

bool TryStrToDateTime(const AnsiString& text, TDateTime& dateTime)
{
    DateTimeScanner scanner(text);
    TDateTime date = 0, time = 0;
    if (scanner.ScanDate(date) && (scanner.AtEnd() || (scanner.ScanTime(time) && scanner.AtEnd()))) {
        dateTime = ComposeDateTime(date, time);
        return true;
    }
    return TryStrToTime(text, dateTime);
}

TDateTime StrToDate(const AnsiString& text)
{
    TDateTime date = 0;
    if (!TryStrToDate(text, date))
        throw EConvertError("'" + text + "' is not a valid date");
    return date;
}

TDateTime StrToTime(const AnsiString& text)
{
    TDateTime time = 0;
    if (!TryStrToTime(text, time))
        throw EConvertError("'" + text + "' is not a valid time");
    return time;
}

TDateTime StrToDateTime(const AnsiString& text)
{
    TDateTime dateTime = 0;
    if (!TryStrToDateTime(text, dateTime))
        throw EConvertError("'" + text + "' is not a valid date and time");
    return dateTime;
}

TDateTime StrToDateDef(const AnsiString& text, TDateTime defaultValue)
{
    TDateTime date = 0;
    return TryStrToDate(text, date) ? date : defaultValue;
}

TDateTime StrToDateTimeDef(const AnsiString& text, TDateTime defaultValue)
{
    TDateTime dateTime = 0;
    return TryStrToDateTime(text, dateTime) ? dateTime : defaultValue;
}
