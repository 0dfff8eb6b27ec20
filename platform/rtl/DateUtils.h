// Dates and times as serial days (TDateTime): encoding, the clock, formatting and parsing.
//
// TDateTime counts days from 1899-12-30; the fraction is the time of day. Before that day the whole part is
// negative while the fraction still counts forward from midnight: -1.25 is 1899-12-29 06:00.
#pragma once

#include "platform/rtl/System.h"

#include <functional>

constexpr Integer HoursPerDay = 24;
constexpr Integer MinsPerDay = HoursPerDay * 60;
constexpr Integer SecsPerDay = MinsPerDay * 60;
constexpr Integer MSecsPerDay = SecsPerDay * 1000;
// Days from 0001-01-01 (day 1 of the time-stamp count) to 1899-12-30.
constexpr Integer DateDelta = 693594;
constexpr TDateTime MinDateTime = -693593.0;      // 0001-01-01
constexpr TDateTime MaxDateTime = 2958465.99999999; // 9999-12-31 23:59:59.999

// Time: milliseconds since midnight; Date: days since 0001-01-01 plus one.
struct TTimeStamp {
    Integer Time = 0;
    Integer Date = 0;
};

// Raise EConvertError for NaN, infinities and values outside years 1..9999.
TTimeStamp DateTimeToTimeStamp(TDateTime dateTime);
TDateTime TimeStampToDateTime(const TTimeStamp& stamp);

bool IsLeapYear(Integer year);
// 0 for a month outside 1..12.
Word DaysInAMonth(Integer year, Integer month);

// Arguments are range-checked as full integers, so no out-of-range value wraps into a valid one.
bool TryEncodeDate(Integer year, Integer month, Integer day, TDateTime& date);
TDateTime EncodeDate(Integer year, Integer month, Integer day);
bool TryEncodeTime(Integer hour, Integer min, Integer sec, Integer msec, TDateTime& time);
TDateTime EncodeTime(Integer hour, Integer min, Integer sec, Integer msec);
bool TryEncodeDateTime(Integer year, Integer month, Integer day, Integer hour, Integer min, Integer sec,
                       Integer msec, TDateTime& dateTime);
TDateTime EncodeDateTime(Integer year, Integer month, Integer day, Integer hour, Integer min, Integer sec,
                         Integer msec);
// Joins a date and a time of day, honouring the negative-date rule above.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);

void DecodeDate(TDateTime date, Word& year, Word& month, Word& day);
void DecodeTime(TDateTime time, Word& hour, Word& min, Word& sec, Word& msec);
void DecodeDateTime(TDateTime dateTime, Word& year, Word& month, Word& day, Word& hour, Word& min, Word& sec,
                    Word& msec);

Word YearOf(TDateTime dateTime);
Word MonthOf(TDateTime dateTime);
Word DayOf(TDateTime dateTime);
Word HourOf(TDateTime dateTime);
Word MinuteOf(TDateTime dateTime);
Word SecondOf(TDateTime dateTime);
Word MilliSecondOf(TDateTime dateTime);
TDateTime DateOf(TDateTime dateTime);
TDateTime TimeOf(TDateTime dateTime);
// 1 = Sunday .. 7 = Saturday.
Integer DayOfWeek(TDateTime dateTime);
// 1 = Monday .. 7 = Sunday (ISO 8601).
Integer DayOfTheWeek(TDateTime dateTime);

// Adds months keeping the time; a day past the new month's end becomes its last day.
TDateTime IncMonth(TDateTime dateTime, Integer months = 1);
TDateTime IncDay(TDateTime dateTime, Integer days = 1);
TDateTime IncHour(TDateTime dateTime, Int64 hours = 1);
TDateTime IncMinute(TDateTime dateTime, Int64 minutes = 1);
TDateTime IncSecond(TDateTime dateTime, Int64 seconds = 1);
TDateTime IncMilliSecond(TDateTime dateTime, Int64 msecs = 1);

// Whole units between two moments, regardless of order, counted on millisecond time stamps.
Int64 MilliSecondsBetween(TDateTime now, TDateTime then);
Int64 SecondsBetween(TDateTime now, TDateTime then);
Int64 MinutesBetween(TDateTime now, TDateTime then);
Int64 HoursBetween(TDateTime now, TDateTime then);
Integer DaysBetween(TDateTime now, TDateTime then);

// The clock: local time with milliseconds. Tests fix it or shift it.
TDateTime Now();
TDateTime Date();
TDateTime Time();
Word CurrentYear();
using TClockFunction = std::function<TDateTime()>;
void SetClockForTesting(TDateTime fixedNow);
void SetClockForTesting(TClockFunction clock);
// Keeps the real clock running, shifted by offsetDays.
void SetClockOffsetForTesting(double offsetDays);
void ResetClockForTesting();

// Formats with the class library's date/time specifiers and FormatSettings(); an empty format means "c".
AnsiString FormatDateTime(const AnsiString& format, TDateTime dateTime);
void DateTimeToString(AnsiString& result, const AnsiString& format, TDateTime dateTime);
// ShortDateFormat; LongTimeFormat; both, without the time at midnight.
AnsiString DateToStr(TDateTime date);
AnsiString TimeToStr(TDateTime time);
AnsiString DateTimeToStr(TDateTime dateTime);

// Read texts written by ShortDateFormat's order of day, month and year with DateSeparator, and times with
// TimeSeparator (optional seconds, milliseconds, AM/PM). Failures raise EConvertError.
bool TryStrToDate(const AnsiString& text, TDateTime& date);
bool TryStrToTime(const AnsiString& text, TDateTime& time);
bool TryStrToDateTime(const AnsiString& text, TDateTime& dateTime);
TDateTime StrToDate(const AnsiString& text);
TDateTime StrToTime(const AnsiString& text);
TDateTime StrToDateTime(const AnsiString& text);
TDateTime StrToDateDef(const AnsiString& text, TDateTime defaultValue);
TDateTime StrToDateTimeDef(const AnsiString& text, TDateTime defaultValue);
