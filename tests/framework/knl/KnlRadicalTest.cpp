/*
 * Runs the dataset and field-text routines on client datasets built in memory and, where updates
 * must reach a server, on the database that KnlWorld prepares. The tests that apply updates edit
 * through the client and then read the tables back with raw SQL, so the client's own cache cannot
 * satisfy the check. The text routines share one appended, unposted record per test, because they
 * read and write live fields. The shell request list and the class registry outlive a test, so the
 * tests that touch them put them back.
 */
#include "KnlWorld.h"

#include "framework/data/FieldClassReg.h"
#include "framework/data/KnlRadical.h"
#include "platform/rtl/Classes.h"
#include "platform/ui/ShellAPI.h"

namespace {

// Appends a header with its lines, each with its row version, and posts them.
void AddLevel(TLevelClient& c, const char* code, double flag, std::initializer_list<double> lineFlags)
{
    c.cdsMain->Append();
    c.MK001->SetAsString(code);
    c.MainFlag->SetAsFloat(flag);
    double from = 1;
    for (double lineFlag : lineFlags) {
        c.cdsBody1->Append();
        c.ML001->SetAsString(code);
        c.ML002->SetAsFloat(from);
        c.ML003->SetAsFloat(from + 9);
        c.BodyFlag->SetAsFloat(lineFlag);
        c.cdsBody1->Post();
        from += 10;
    }
    c.cdsMain->Post();
}

TEST(NormalizeFlags, MakesTheCurrentHeaderAndAllItsLinesPositiveQuietly)
{
    TLevelClient c;
    c.cdsMain->CreateDataSet();
    c.cdsBody1->Open();
    AddLevel(c, "X1", 5, {-1, -7});
    AddLevel(c, "X2", -3, {-2, 4});
    AddLevel(c, "X3", 0, {-5});
    int bodyPosts = 0;
    // Attached only after the levels are built, so the posts made by AddLevel are not counted.
    c.cdsBody1->BeforePost = [&](TDataSet*) { ++bodyPosts; };

    ASSERT_TRUE(c.Find("X1"));
    // The header is left in edit state with a changed remark, so the routine has to cope with an
    // edit that is already pending.
    c.cdsMain->Edit();
    c.MK002->SetAsString("changed");
    EXPECT_TRUE(NormalizeFlags(c.cdsMain, true));
    EXPECT_EQ(c.Flags(), "5 1-10:1 11-20:7") << "5 is not negative and stays";
    EXPECT_EQ(bodyPosts, 0) << "the lines' events were detached";
    EXPECT_TRUE(c.cdsBody1->BeforePost) << "and put back";
    c.cdsMain->Post();

    ASSERT_TRUE(c.Find("X2"));
    EXPECT_EQ(c.Flags(), "-3 1-10:-2 11-20:4") << "only the current header is normalised";
    NormalizeFlags(c.cdsMain, true);
    EXPECT_EQ(c.Flags(), "3 1-10:2 11-20:4");
    ASSERT_TRUE(c.Find("X3"));
    NormalizeFlags(c.cdsMain, true);
    EXPECT_EQ(c.Flags(), "0 1-10:5") << "a lone line too";
    // A null dataset is accepted and reported as success.
    EXPECT_TRUE(NormalizeFlags(nullptr, true));
}

TEST_F(KnlWorld, ApplyingUpdatesSendsOneDeltaWithEveryVersionOfTheDocumentPositive)
{
    Seed(2, 2);
    TLevelClient& c = Client();
    c.Open();
    ASSERT_TRUE(c.Find("X1"));
    // This edit is never posted by the test; ApplyDataSetUpdates has to post it before it sends
    // anything.
    c.cdsMain->Edit();
    c.MK002->SetAsString("new");
    c.MainFlag->SetAsFloat(-2);
    c.cdsBody1->First();
    c.cdsBody1->Edit();
    c.ML004->SetAsString("[N]+1");
    c.BodyFlag->SetAsFloat(-2);
    c.cdsBody1->Post();
    c.cdsBody1->Append();
    c.ML001->SetAsString("X1");
    c.ML002->SetAsFloat(21);
    c.ML003->SetAsFloat(30);
    c.BodyFlag->SetAsFloat(-1);
    c.cdsBody1->Post();

    EXPECT_TRUE(ApplyDataSetUpdates(nullptr, c.cdsMain));
    EXPECT_EQ(c.cdsMain->ChangeCount(), 0);
    EXPECT_EQ(c.cdsMain->State(), dsBrowse) << "the header's pending edit was posted";
    EXPECT_EQ(Raw("SELECT MK002 || ' ' || CAST(FLAG AS INTEGER) FROM YRUMK WHERE MK001 = 'X1'"), "new 2");
    // In start order: the edited line went from -2 to 2, the untouched one kept 1, and the
    // appended one went from -1 to 1.
    EXPECT_EQ(Raw("SELECT GROUP_CONCAT(V, ' ') FROM (SELECT CAST(FLAG AS INTEGER) AS V FROM YRUML "
                  "WHERE ML001 = 'X1' ORDER BY ML002)"),
              "2 1 1");
    // X2 was not edited, so its two seeded lines must still read 1.
    EXPECT_EQ(Raw("SELECT GROUP_CONCAT(V, ' ') FROM (SELECT CAST(FLAG AS INTEGER) AS V FROM YRUML "
                  "WHERE ML001 = 'X2' ORDER BY ML002)"),
              "1 1");
}

TEST_F(KnlWorld, ApplyingUpdatesCountsRefusalsAndLogsAndRaisesFailures)
{
    Seed(1, 1);
    TLevelClient& c = Client();
    c.Open();
    // Seed(1, 1) already stored X1, so this insert collides with an existing key.
    c.cdsMain->AppendRecord({"X1", "duplicate", -1});
    EXPECT_FALSE(ApplyDataSetUpdates(nullptr, c.cdsMain)) << "a refused record is counted, not raised";
    EXPECT_TRUE(AlertLog("Class knlRadical-311").empty());

    // Built without an application server, so applying fails outright instead of having a record
    // refused. That is the case which is both logged and raised.
    TLevelClient offline;
    offline.cdsMain->CreateDataSet();
    offline.cdsMain->AppendRecord({"X9", "nowhere to go", -1});
    EXPECT_THROW(ApplyDataSetUpdates(nullptr, offline.cdsMain), Exception);
    const Lines log = AlertLog("Class knlRadical-311");
    ASSERT_EQ(log.size(), 1u);
    // rfind with position 0 can match only at the start, so this is a prefix check. The time is
    // the fixed clock set in KnlWorld::SetUp.
    EXPECT_EQ(log[0].rfind("[2026/03/05 07:08:09", 0), 0u) << log[0];
    // The stamp with its milliseconds and trailing blank takes 26 characters; a longer line must
    // carry text after it.
    EXPECT_GT(log[0].size(), std::string("[2026/03/05 07:08:09:000] ").size()) << "the message is written";
}

TEST(FillNullDefaults, GivesTextsAndNumbersNeutralValuesWithoutValidation)
{
    // The owner frees the dataset, and the fields with it, so ds stays a plain pointer.
    std::unique_ptr<TComponent, TObjectFree> owner(new TComponent(nullptr));
    auto* ds = new TClientDataSet(owner.get());
    ds->FieldDefs()->Add("TXT", ftString, 10);
    ds->FieldDefs()->Add("NUM", ftInteger);
    ds->FieldDefs()->Add("SMALL", ftSmallint);
    ds->FieldDefs()->Add("QTY", ftFloat);
    ds->FieldDefs()->Add("PRICE", ftCurrency);
    ds->FieldDefs()->Add("DAY", ftDate);
    ds->CreateDataSet();
    int validations = 0;
    ds->FieldByName("NUM")->OnValidate = [&](TField*) { ++validations; };
    // The text field is made read-only to show that filling copes with such a field and leaves the
    // property set afterwards.
    ds->FieldByName("TXT")->SetReadOnly(true);

    ds->Append();
    FillNullDefaults(ds);
    EXPECT_EQ(ds->FieldByName("TXT")->AsString(), "");
    EXPECT_FALSE(ds->FieldByName("NUM")->IsNull());
    EXPECT_EQ(ds->FieldByName("NUM")->AsInteger(), 0);
    EXPECT_FALSE(ds->FieldByName("SMALL")->IsNull());
    EXPECT_FALSE(ds->FieldByName("QTY")->IsNull());
    EXPECT_TRUE(ds->FieldByName("PRICE")->IsNull()) << "currency stays Null";
    EXPECT_TRUE(ds->FieldByName("DAY")->IsNull()) << "dates stay Null";
    EXPECT_EQ(validations, 0);
    EXPECT_TRUE(ds->FieldByName("NUM")->OnValidate) << "the handler is back";
    EXPECT_TRUE(ds->FieldByName("TXT")->ReadOnly());
}

// Each test gets its own dataset with a single record in insert state. The field pointers belong
// to the dataset, which lives as long as owner.
class FieldTexts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds = new TClientDataSet(owner.get());
        ds->FieldDefs()->Add("RATE", ftFloat);
        ds->FieldDefs()->Add("HHMM", ftString, 4);
        ds->FieldDefs()->Add("DD", ftString, 2);
        ds->CreateDataSet();
        rate = ds->FieldByName("RATE");
        time = ds->FieldByName("HHMM");
        day = ds->FieldByName("DD");
        // Insert state lets the tests assign fields, and it is also the state in which
        // IsValidTimeText really checks.
        ds->Append();
    }

    std::unique_ptr<TComponent, TObjectFree> owner{new TComponent(nullptr)};
    TClientDataSet* ds = nullptr;
    TField* rate = nullptr;
    TField* time = nullptr;
    TField* day = nullptr;
};

TEST_F(FieldTexts, PercentTextsReadAndShowHundredths)
{
    // The number before the sign is divided by 100: "12.50%" gives 0.125. Text without a usable
    // number gives 0 and raises nothing.
    const std::pair<const char*, double> cases[] = {
        {"12.50%", 0.125}, {" 12.5 %", 0.125}, {"100.00%", 1.0}, {"  0.25%", 0.0025}, {"7%", 0.07},
        {"abc%", 0.0},     {"  .  %", 0.0},
    };
    for (const auto& [text, value] : cases) {
        ParsePercentText(rate, text);
        EXPECT_DOUBLE_EQ(rate->AsFloat(), value) << text;
    }
    AnsiString shown = "untouched";
    rate->Clear();
    FormatPercentText(rate, shown);
    EXPECT_EQ(shown, "untouched") << "Null gives nothing";
    rate->SetAsFloat(0.125);
    FormatPercentText(rate, shown);
    EXPECT_EQ(shown, "12.50%");
}

TEST_F(FieldTexts, TimeTextsBecomeFourDigits)
{
    // Each part is padded to two digits, so "9:5" becomes "0905". A part that is no number counts
    // as 00, and a text without a colon is taken as hours.
    const std::pair<const char*, const char*> cases[] = {
        {"9:5", "0905"}, {"12:30", "1230"}, {" 7 : 45 ", "0745"}, {"x:7", "0007"}, {"8", "0800"},
    };
    for (const auto& [text, stored] : cases) {
        ParseTimeText(time, text);
        EXPECT_EQ(time->AsString(), stored) << text;
    }
    ParseTimeText(time, "  :  ");
    EXPECT_TRUE(time->IsNull());

    // The field is Null here. Unlike FormatPercentText, which leaves the text alone, this one
    // overwrites it with an empty string.
    AnsiString shown = "x";
    FormatTimeText(time, shown);
    EXPECT_EQ(shown, "");
    time->SetAsString("0905");
    FormatTimeText(time, shown);
    EXPECT_EQ(shown, "09:05");
}

TEST_F(FieldTexts, TimeTextsAreCheckedOnlyWhileEditing)
{
    // "2400" fails on the hour, "1260" on the minute and "930" on its length, while an empty text
    // is accepted.
    const std::pair<const char*, bool> cases[] = {
        {"0000", true}, {"2359", true}, {"2400", false}, {"1260", false}, {"930", false}, {"", true},
    };
    for (const auto& [stored, valid] : cases) {
        time->SetAsString(stored);
        EXPECT_EQ(IsValidTimeText(time), valid) << stored;
    }
    time->SetAsString("ab12");
    EXPECT_THROW(IsValidTimeText(time), EConvertError);
    // The same "2400" was refused in the table above; posting puts the dataset into browse state,
    // and then it passes.
    time->SetAsString("2400");
    ds->Post();
    EXPECT_TRUE(IsValidTimeText(time)) << "a browsing dataset is not checked";
}

TEST_F(FieldTexts, DayAndMonthTextsGetALeadingZero)
{
    ParseDayText(day, " 7 ");
    EXPECT_EQ(day->AsString(), "07");
    ParseMonthText(day, "12");
    EXPECT_EQ(day->AsString(), "12");
    ParseMonthText(day, "   ");
    EXPECT_TRUE(day->IsNull());
    // A day that is no number raises, whereas ParseTimeText turns such a part into 00.
    EXPECT_THROW(ParseDayText(day, "x"), EConvertError);
}

TEST(YearMonthText, ReadsTheYearAndMonthByDateMode)
{
    struct Case {
        const char* text;
        Integer mode;
        const char* result;
    };
    // Mode 1 reads the year first, modes 2 and 3 the month first. Modes 4 and 5 add 1911 to the
    // year, so "110/7" gives 2021 and "99/12" gives 2010. A third part is ignored; a zero month, a
    // missing part or a year that is no number gives an empty result.
    const Case cases[] = {
        {"110/7", 4, "202107"}, {"99/12", 5, "201012"}, {"2021/7", 1, "202107"}, {"7/2021", 2, "202107"},
        {"07/2021", 3, "202107"}, {"2021/0", 1, ""},    {"", 1, ""},             {"2021", 1, ""},
        {"abc/7", 1, ""},        {"2021/7/9", 1, "202107"},
    };
    for (const auto& c : cases) {
        // A leftover value shows that bad input empties the result instead of leaving it as it
        // was.
        AnsiString result = "stale";
        ParseYearMonthText(c.text, c.mode, "/", result);
        EXPECT_EQ(result, c.result) << c.text << " mode " << c.mode;
    }
}

TEST(ShowFileProperties, AsksTheShellForTheFilesProperties)
{
    ClearShellRequests();
    ShowFileProperties("C:\\Erp\\YRUK27C.so");
    ASSERT_EQ(ShellRequests().size(), 1u);
    EXPECT_EQ(ShellRequests()[0].Action, TShellAction::Properties);
    EXPECT_EQ(ShellRequests()[0].Target, "C:\\Erp\\YRUK27C.so");
    ClearShellRequests();
}

TEST(FieldClasses, AreRegisteredByNameWhileTheModuleIsLoaded)
{
    const char* names[] = {"TStringField", "TFloatField", "TDataSetField", "TWordField", "TAggregateField"};
    for (const char* name : names)
        EXPECT_NE(GetClass(name), nullptr) << name;
    UnregisterFieldClasses();
    for (const char* name : names)
        EXPECT_EQ(GetClass(name), nullptr) << name;
    // The registry serves the whole process, so the classes must be registered again before other
    // tests look them up. The lookup below also shows that case does not matter.
    RegisterFieldClasses();
    EXPECT_EQ(GetClass("tstringfield"), TStringField::StaticClass());
}

} // namespace
