#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Every test starts from the default locale and a clock fixed in 2024.
class Dates : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetFormatSettings();
        SetClockForTesting(EncodeDateTime(2024, 6, 15, 9, 30, 0, 0));
    }
    void TearDown() override
    {
        ResetFormatSettings();
        ResetClockForTesting();
    }
};

struct SerialCase {
    Integer year, month, day;
    TDateTime serial;
};

} // namespace

TEST_F(Dates, EncodeDateGivesTheClassLibrarySerials)
{
    const SerialCase cases[] = {
        {1899, 12, 30, 0},       {1899, 12, 31, 1},     {1900, 1, 1, 2},         {1899, 12, 29, -1},
        {2000, 1, 1, 36526},     {2024, 3, 5, 45356},   {2024, 2, 29, 45351},    {1, 1, 1, -693593},
        {9999, 12, 31, 2958465}, {1753, 1, 1, -53688},  {1900, 3, 1, 61},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.serial) << c.year << "-" << c.month << "-" << c.day;
        Word y, m, d;
        DecodeDate(c.serial, y, m, d);
        EXPECT_EQ(y, c.year);
        EXPECT_EQ(m, c.month);
        EXPECT_EQ(d, c.day);
    }
}

TEST_F(Dates, EveryDayDecodesAndEncodesBackToItself)
{
    Integer previousDay = 0;
    for (Integer serial = -693593; serial <= 2958465; ++serial) {
        Word y, m, d;
        DecodeDate(serial, y, m, d);
        ASSERT_EQ(EncodeDate(y, m, d), serial);
        ASSERT_TRUE(d == previousDay + 1 || d == 1) << serial;
        previousDay = d;
    }
}

TEST_F(Dates, OutOfRangeDatePartsAreRefusedWithoutWrapping)
{
    const Integer cases[][3] = {
        {0, 1, 1},     {10000, 1, 1}, {2023, 2, 29}, {1900, 2, 29}, {2024, 13, 1}, {2024, 0, 1},
        {2024, 1, 0},  {2024, 4, 31}, {65537, 1, 1}, {2024, 65537, 1}, {2024, 1, 65537}, {-2024, 1, 1},
    };
    for (const auto& c : cases) {
        TDateTime date = 123;
        EXPECT_FALSE(TryEncodeDate(c[0], c[1], c[2], date)) << c[0] << "-" << c[1] << "-" << c[2];
        EXPECT_EQ(date, 123);
        try {
            EncodeDate(c[0], c[1], c[2]);
            ADD_FAILURE() << "no exception for " << c[0] << "-" << c[1] << "-" << c[2];
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "Invalid argument to date encode");
        }
    }
}

TEST_F(Dates, TimesKeepMillisecondsAndRefuseOutOfRangeParts)
{
    for (Integer ms = 0; ms < MSecsPerDay; ms += 997) {
        const TDateTime t = EncodeTime(ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
        Word h, n, s, z;
        DecodeTime(t, h, n, s, z);
        ASSERT_EQ(Integer(h) * 3600000 + n * 60000 + s * 1000 + z, ms);
    }
    EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    const Integer bad[][4] = {{24, 0, 0, 0}, {0, 60, 0, 0}, {0, 0, 60, 0}, {0, 0, 0, 1000}, {-1, 0, 0, 0}};
    for (const auto& b : bad) {
        TDateTime time = 0;
        EXPECT_FALSE(TryEncodeTime(b[0], b[1], b[2], b[3], time));
        EXPECT_THROW(EncodeTime(b[0], b[1], b[2], b[3]), EConvertError);
    }
}

TEST_F(Dates, DatesBefore1899CountTheTimeForwardFromMidnight)
{
    const TDateTime t = EncodeDateTime(1899, 12, 29, 6, 0, 0, 0);
    EXPECT_EQ(t, -1.25);
    Word y, m, d, h, n, s, z;
    DecodeDateTime(t, y, m, d, h, n, s, z);
    EXPECT_EQ(y, 1899);
    EXPECT_EQ(m, 12);
    EXPECT_EQ(d, 29);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(IncHour(t, 12), EncodeDateTime(1899, 12, 29, 18, 0, 0, 0));
    EXPECT_EQ(IncHour(t, 24), EncodeDateTime(1899, 12, 30, 6, 0, 0, 0));
    EXPECT_EQ(HoursBetween(t, 0.25), 24);
}

TEST_F(Dates, DecodingRoundsToTheNearestMillisecond)
{
    const TDateTime almostMidnight = EncodeDate(2024, 3, 5) + (MSecsPerDay - 0.4) / MSecsPerDay;
    Word y, m, d, h, n, s, z;
    DecodeDateTime(almostMidnight, y, m, d, h, n, s, z);
    EXPECT_EQ(d, 6);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(z, 0);
}

TEST_F(Dates, ValuesThatAreNoDateRaiseInsteadOfDecodingGarbage)
{
    const double values[] = {NAN, INFINITY, -INFINITY, 1e300, -693594.0, 2958466.0};
    for (const double v : values) {
        Word y, m, d;
        EXPECT_THROW(DecodeDate(v, y, m, d), EConvertError) << v;
    }
}

TEST_F(Dates, CalendarHelpers)
{
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_TRUE(IsLeapYear(2024));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_FALSE(IsLeapYear(2023));
    EXPECT_EQ(DaysInAMonth(2024, 2), 29);
    EXPECT_EQ(DaysInAMonth(2023, 2), 28);
    EXPECT_EQ(DaysInAMonth(2023, 4), 30);
    EXPECT_EQ(DaysInAMonth(2023, 13), 0);

    const TDateTime tuesday = EncodeDate(2024, 3, 5);
    EXPECT_EQ(DayOfWeek(tuesday), 3); // Sunday is 1
    EXPECT_EQ(DayOfTheWeek(tuesday), 2); // Monday is 1
    EXPECT_EQ(DayOfWeek(0), 7); // 1899-12-30 was a Saturday
    EXPECT_EQ(DayOfWeek(-1), 6);
    EXPECT_EQ(YearOf(tuesday), 2024);
    EXPECT_EQ(MonthOf(tuesday), 3);
    EXPECT_EQ(DayOf(tuesday), 5);
}

TEST_F(Dates, IncMonthClampsTheDayAndKeepsTheTime)
{
    const TDateTime jan31 = EncodeDateTime(2024, 1, 31, 8, 15, 0, 0);
    EXPECT_EQ(IncMonth(jan31), EncodeDateTime(2024, 2, 29, 8, 15, 0, 0));
    EXPECT_EQ(IncMonth(jan31, 13), EncodeDateTime(2025, 2, 28, 8, 15, 0, 0));
    EXPECT_EQ(IncMonth(jan31, -2), EncodeDateTime(2023, 11, 30, 8, 15, 0, 0));
    EXPECT_EQ(IncMonth(jan31, -24), EncodeDateTime(2022, 1, 31, 8, 15, 0, 0));
    EXPECT_THROW(IncMonth(EncodeDate(9999, 12, 1)), EConvertError);
}

TEST_F(Dates, SpansCountWholeUnitsOnMillisecondStamps)
{
    const TDateTime a = EncodeDateTime(2024, 3, 5, 10, 0, 0, 0);
    const TDateTime b = EncodeDateTime(2024, 3, 5, 10, 1, 30, 0);
    EXPECT_EQ(SecondsBetween(a, b), 90);
    EXPECT_EQ(SecondsBetween(b, a), 90);
    EXPECT_EQ(MinutesBetween(a, b), 1);
    EXPECT_EQ(MilliSecondsBetween(a, b), 90000);
    // One second built from floating-point parts still counts as one.
    EXPECT_EQ(SecondsBetween(a, a + 1.0 / SecsPerDay), 1);
    EXPECT_EQ(DaysBetween(EncodeDate(2024, 3, 1), EncodeDateTime(2024, 2, 28, 23, 0, 0, 0)), 1);
    EXPECT_EQ(DaysBetween(EncodeDate(1899, 12, 1), EncodeDate(1900, 1, 1)), 31);
}

TEST_F(Dates, TheClockCanBeFixedOrShifted)
{
    const TDateTime fixed = EncodeDateTime(2024, 6, 15, 9, 30, 12, 345);
    SetClockForTesting(fixed);
    EXPECT_EQ(Now(), fixed);
    EXPECT_EQ(Date(), EncodeDate(2024, 6, 15));
    EXPECT_NEAR(Time(), EncodeTime(9, 30, 12, 345), 1e-9); // well below a millisecond
    EXPECT_EQ(MilliSecondOf(Now()), 345);

    ResetClockForTesting();
    const TDateTime real = Now();
    EXPECT_GT(YearOf(real), 2000);
    SetClockOffsetForTesting(1.0);
    EXPECT_EQ(DaysBetween(Now(), real), 1);
}

namespace {

struct FormatCase {
    const char* format;
    const char* expected;
};

} // namespace

TEST_F(Dates, FormatDateTimeSpecifiers)
{
    const TDateTime t = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
    const FormatCase cases[] = {
        {"yyyy-mm-dd hh:nn:ss.zzz", "2024-03-05 14:07:09.045"},
        {"yy/m/d", "24/3/5"},
        {"y", "24"},
        {"yyy", "2024"},
        {"h:m:s", "14:7:9"},
        {"hh:mm", "14:07"},
        {"h m", "14 7"},
        {"mm", "03"},
        {"d mmm mmmm ddd dddd", "5 Mar March Tue Tuesday"},
        {"DD/MM/YYYY", "05/03/2024"},
        {"ddddd", "2024/3/5"},
        {"dddddd", "2024年3月5日"},
        {"c", "2024/3/5 14:07:09"},
        {"", "2024/3/5 14:07:09"},
        {"t", "14:07"},
        {"tt", "14:07:09"},
        {"z zzz zzzz s ss n nn", "45 045 045 9 09 7 07"},
        {"h:nn am/pm", "2:07 pm"},
        {"h:nn AM/PM", "2:07 PM"},
        {"hh:nn a/p", "02:07 p"},
        {"h ampm", "2 PM"},
        {"'yyyy' \"mm\" yyyy", "yyyy mm 2024"},
        {"'unterminated", "unterminated"},
        {"yyyy年m月d日", "2024年3月5日"},
        // The trail byte of this double-byte character is "y": it must not print a year.
        {"亂yyyy", "亂2024"},
        {"x#%", "x#%"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(c.format, t), c.expected) << '"' << c.format << '"';
}

TEST_F(Dates, FormatDateTimeFollowsTheLocale)
{
    TFormatSettings& fs = FormatSettings();
    fs.DateSeparator = '-';
    fs.TimeSeparator = '.';
    fs.TimeAMString = "上午";
    fs.TimePMString = "下午";
    fs.ShortDateFormat = "dd/mm/yyyy";
    const TDateTime morning = EncodeDateTime(2024, 3, 5, 0, 30, 0, 0);
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn", morning), "2024-03-05 00.30");
    EXPECT_EQ(FormatDateTime("h:nn ampm", morning), "12.30 上午");
    EXPECT_EQ(FormatDateTime("am/pm h", EncodeTime(13, 0, 0, 0)), "pm 1");
    EXPECT_EQ(DateToStr(morning), "05-03-2024");
}

TEST_F(Dates, NestedFormatsStopAfterTwoLevels)
{
    FormatSettings().ShortDateFormat = "ddddd";
    EXPECT_EQ(FormatDateTime("ddddd", EncodeDate(2024, 3, 5)), "");
}

TEST_F(Dates, DateTimeToStrOmitsMidnight)
{
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5)), "2024/3/5");
    EXPECT_EQ(DateTimeToStr(EncodeDateTime(2024, 3, 5, 0, 0, 1, 0)), "2024/3/5 0:00:01");
    EXPECT_EQ(DateToStr(EncodeDateTime(2024, 3, 5, 9, 0, 0, 0)), "2024/3/5");
    EXPECT_EQ(TimeToStr(EncodeDateTime(2024, 3, 5, 9, 5, 7, 0)), "9:05:07");
}

namespace {

struct ParseCase {
    const char* shortDateFormat;
    const char* text;
    Integer year, month, day;
};

} // namespace

TEST_F(Dates, StrToDateReadsTheOrderOfShortDateFormat)
{
    const ParseCase cases[] = {
        {"yyyy/M/d", "2024/3/5", 2024, 3, 5},
        {"yyyy/M/d", " 2024 / 03 / 05 ", 2024, 3, 5},
        {"yyyy/M/d", "24/3/5", 2024, 3, 5},
        {"yyyy/M/d", "80/3/5", 1980, 3, 5}, // two-digit years fall in the 50-year window around the clock
        {"yyyy/M/d", "3/5", 2024, 3, 5},   // month and day of the current year
        {"yyyy/M/d", "2024/3/5/", 2024, 3, 5},
        {"M/d/yyyy", "3/5/2024", 2024, 3, 5},
        {"dd/MM/yyyy", "5/3/2024", 2024, 3, 5},
        {"dd/MM/yyyy", "5/3", 2024, 3, 5},
    };
    for (const auto& c : cases) {
        FormatSettings().ShortDateFormat = c.shortDateFormat;
        EXPECT_EQ(StrToDate(c.text), EncodeDate(c.year, c.month, c.day)) << c.shortDateFormat << " " << c.text;
    }
}

TEST_F(Dates, StrToDateRefusesTextsThatAreNoDate)
{
    for (const char* text : {"", "abc", "2024/2/30", "2024/3/5x", "2024-3-5", "65537/1/1", "2024/65537/1",
                             "99999999999/1/1", "2024/3/5 10:00"}) {
        TDateTime date = 7;
        EXPECT_FALSE(TryStrToDate(text, date)) << text;
        EXPECT_EQ(date, 7);
        try {
            StrToDate(text);
            ADD_FAILURE() << text;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), "'" + AnsiString(text) + "' is not a valid date");
        }
    }
    EXPECT_EQ(StrToDateDef("nonsense", 42), 42);
}

TEST_F(Dates, StrToDateTimeReadsDateTimeOrTimeAlone)
{
    EXPECT_EQ(StrToDateTime("2024/3/5 14:07:09"), EncodeDateTime(2024, 3, 5, 14, 7, 9, 0));
    EXPECT_EQ(StrToDateTime("2024/3/5 2:07 PM"), EncodeDateTime(2024, 3, 5, 14, 7, 0, 0));
    EXPECT_EQ(StrToDateTime("2024/3/5 12:00 am"), EncodeDate(2024, 3, 5));
    EXPECT_EQ(StrToDateTime("2024/3/5 14:07:09.5"), EncodeDateTime(2024, 3, 5, 14, 7, 9, 5));
    EXPECT_EQ(StrToDateTime("2024/3/5"), EncodeDate(2024, 3, 5));
    EXPECT_EQ(StrToDateTime("14:07"), EncodeTime(14, 7, 0, 0));
    EXPECT_EQ(StrToDateTime("1899/12/29 06:00"), -1.25);
    EXPECT_EQ(StrToTime("PM 2:07"), EncodeTime(14, 7, 0, 0));
    for (const char* text : {"2024/3/5 25:00", "2024/3/5 13:00 PM", "2024/3/5 10:00 junk", "x"})
        EXPECT_THROW(StrToDateTime(text), EConvertError) << text;
}

TEST_F(Dates, DateTimeTextRoundTrips)
{
    for (const TDateTime t : {EncodeDateTime(2024, 3, 5, 14, 7, 9, 0), EncodeDate(1999, 12, 31),
                              EncodeDateTime(1850, 7, 1, 23, 59, 59, 0)})
        EXPECT_EQ(StrToDateTime(DateTimeToStr(t)), t) << DateTimeToStr(t);
}
