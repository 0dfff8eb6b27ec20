#include "foundation/libStrs.h"

#include "platform/rtl/DateUtils.h"

#include <gtest/gtest.h>

namespace {

struct KindCase {
    Integer kind;
    const char* text;
};

TEST(DateTexts, FormatDateByKindLaysOutTheDateByKind)
{
    const TDateTime march5 = EncodeDate(2024, 3, 5);
    const KindCase cases[] = {
        {1, "2024/03/05"}, {2, "03/05/2024"}, {3, "05/03/2024"}, {4, "113/03/05"}, {5, "113/03/05"},
        {0, ""},           {6, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateByKind(c.kind, "/", march5), c.text) << c.kind;
}

TEST(DateTexts, RepublicYearsKeepTheirMinimumDigits)
{
    const TDateTime date = EncodeDate(1990, 3, 5);
    EXPECT_EQ(FormatDateByKind(4, "/", date), "79/03/05");
    EXPECT_EQ(FormatDateByKind(5, "/", date), "079/03/05");
    EXPECT_EQ(FormatDateByKind(5, "-", EncodeDate(1915, 1, 2)), "004-01-02");
}

TEST(DateTexts, FormatDateByKindUsesTheSeparatorsFirstCharacterOnly)
{
    const TDateTime date = EncodeDate(2024, 3, 5);
    EXPECT_EQ(FormatDateByKind(1, "-/", date), "2024-03-05");
    EXPECT_EQ(FormatDateByKind(1, "", date), "20240305");
    EXPECT_EQ(FormatDateByKind(1, "年月", date), "2024年03年05");   // a double-byte character stays whole
    EXPECT_EQ(FormatDateByKind(1, "/", 0), "");
}

TEST(DateTexts, FormatDateTimeByKindAddsTimeWithMilliseconds)
{
    const TDateTime moment = EncodeDateTime(2024, 3, 5, 7, 8, 9, 45);
    const KindCase cases[] = {
        {1, "2024.03.05 07:08:09:045"},
        {2, "03.05.2024 07:08:09:045"},
        {3, "05.03.2024 07:08:09:045"},
        {4, "113.03.05 07:08:09:045"},
        {5, "113.03.05 07:08:09:045"},
        {9, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTimeByKind(c.kind, ".", moment), c.text) << c.kind;
    EXPECT_EQ(FormatDateTimeByKind(1, ".", 0), "");
}

struct ParseCase {
    const char* text;
    Integer kind;
    const char* sep;
    TDateTime date;
};

TEST(DateTexts, StrToDateByKindReadsTheUsersLayout)
{
    const ParseCase cases[] = {
        {"2024/3/5", 1, "/", EncodeDate(2024, 3, 5)},
        {"3/5/2024", 2, "/", EncodeDate(2024, 3, 5)},
        {"5/3/2024", 3, "/", EncodeDate(2024, 3, 5)},
        {"113/3/5", 4, "/", EncodeDate(2024, 3, 5)},
        {"113/3/5", 5, "/", EncodeDate(2024, 3, 5)},
        {" 2024 / 03 / 05 ", 1, "/", EncodeDate(2024, 3, 5)},
        {"2024--3--5", 1, "--", EncodeDate(2024, 3, 5)},
        {"2024/2/31", 1, "/", EncodeDate(2024, 3, 2)},       // the day runs into the next month
        {"2024/4/31", 1, "/", EncodeDate(2024, 5, 1)},
        {"2024/13/1", 1, "/", 0},
        {"2024/0/1", 1, "/", 0},
        {"2024/x/1", 1, "/", 0},
        {"2024/3", 1, "/", 0},
        {"", 1, "/", 0},
        {"   ", 1, "/", 0},
        {"2024/3/5", 0, "/", 0},
        {"2024/3/5", 6, "/", 0},
        {"2024/3/5", 1, "", 0},
        {"65537/1/1", 1, "/", 0},                             // no wrap round of 16-bit pieces
        {"2024/65537/1", 1, "/", 0},
        {"2024/1/65537", 1, "/", 0},
        {"32767/1/1", 1, "/", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StrToDateByKind(c.text, c.kind, c.sep), c.date) << c.text << " kind " << c.kind;
}

struct YmdCase {
    const char* text;
    Integer kind;
    const char* sep;
    const char* ymd;
};

TEST(DateTexts, DateStrToYYYYMMDDComposesWithoutCalendarCheck)
{
    const YmdCase cases[] = {
        {"113/3/5", 5, "/", "20240305"},
        {"113/3/5", 4, "/", "20240305"},
        {"2024-13-01", 1, "-", "20241301"},
        {"3/5/2024", 2, "/", "20240305"},
        {"5/3/2024", 3, "/", "20240305"},
        {"2024/3/5", 7, "/", "20240305"},
        {"2024/0/5", 1, "/", "0"},
        {"2024/x/5", 1, "/", "0"},
        {"2024/3", 1, "/", "0"},
        {"", 1, "/", "0"},
        {"20240305", 1, "", "20240305"},
        {"2024 3 5", 1, "", "20240305"},
        {"202403", 1, "", "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateStrToYYYYMMDD(c.text, c.kind, c.sep), c.ymd) << c.text << " kind " << c.kind;
}

TEST(DateTexts, YYYYMMDDToDateNeedsEightCharactersOfAValidDate)
{
    EXPECT_EQ(YYYYMMDDToDate("20240305"), EncodeDate(2024, 3, 5));
    EXPECT_EQ(YYYYMMDDToDate("2024030"), 0);
    EXPECT_EQ(YYYYMMDDToDate("202403051"), 0);
    EXPECT_EQ(YYYYMMDDToDate("20240230"), 0);
    EXPECT_EQ(YYYYMMDDToDate("20240005"), 0);
    EXPECT_EQ(YYYYMMDDToDate("2024ab05"), 0);
    EXPECT_EQ(YYYYMMDDToDate(""), 0);
}

struct ValidCase {
    const char* text;
    bool valid;
};

TEST(DateTexts, IsValidYYYYMMDDChecksCalendarAndRange)
{
    const ValidCase cases[] = {
        {"", true},
        {"20240305", true},
        {"17530101", true},
        {"99991231", true},
        {"17521231", false},
        {"20240230", false},
        {"20240229", true},
        {"20230229", false},
        {"2024031", true},     // the day reads as 1
        {"2024131", false},
        {"abcdefgh", false},
        {"20240300", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidYYYYMMDD(c.text), c.valid) << c.text;
}

TEST(DateTexts, StrToDateTimeStampReadsSeventeenDigits)
{
    EXPECT_EQ(StrToDateTimeStamp("20240305070809045"), EncodeDateTime(2024, 3, 5, 7, 8, 9, 45));
    EXPECT_EQ(StrToDateTimeStamp("00000000070809045"), EncodeTime(7, 8, 9, 45));
    EXPECT_EQ(StrToDateTimeStamp("20240305"), EncodeDate(2024, 3, 5));
    EXPECT_EQ(StrToDateTimeStamp("20240230070809045"), 0);
    EXPECT_EQ(StrToDateTimeStamp("20240305250809045"), 0);
    EXPECT_EQ(StrToDateTimeStamp(""), 0);
    EXPECT_EQ(StrToDateTimeStamp("17000101120000000"), EncodeDateTime(1700, 1, 1, 12, 0, 0, 0));
}

} // namespace
