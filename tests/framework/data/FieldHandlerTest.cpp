// The field handlers of the special kinds: edit masks, display texts, input and checks by the date kind.
#include "DataModuleWorld.h"

#include "platform/com/AutoObject.h"
#include "platform/rtl/DateUtils.h"

namespace {

// Runs the data module's field handlers against an in-memory dataset, with no server behind it.
// SetUp builds the probe form, puts a host double behind its brokers and leaves one new row open
// for input. A test sets DateMode or Today, hangs handlers on a field, then writes through SetText
// as a user would and compares the stored AsString with the shown Text. The second fixture adds a
// pick window double and calls the code handlers directly, checking the field and the recorded
// request.
class FieldHandlers : public DataModuleWorld {
protected:
    void SetUp() override
    {
        DataModuleWorld::SetUp();
        TfrmProbe& form = Form();
        form.Brokers->HostObject = THostDouble::Make().first; // messages read "kind/code"
        m_dm = form.Dm();
        // InitContext is not called in these tests, so the data module gets the form's brokers by
        // hand; messages and system settings are reached through them.
        m_dm->Brokers = form.Brokers;
        m_dm->DateSeparator = "/";
        m_rows = TClientDataSet::Create(m_dm);
        for (const char* name : {"MD", "YM", "YR", "TM", "DT"})
            m_rows->FieldDefs()->Add(name, ftString, 10);
        m_rows->FieldDefs()->Add("SECS", ftInteger);
        m_rows->FieldDefs()->Add("DAY", ftDate);
        m_rows->CreateDataSet();
        // The row is not posted: a field can be assigned only while its dataset is in insert or
        // edit state.
        m_rows->Append();
    }

    TField* Field(const char* name) const { return m_rows->FieldByName(name); }

    TdmProbe* m_dm = nullptr;
    TClientDataSet* m_rows = nullptr;
};

} // namespace

TEST_F(FieldHandlers, DateMasksFollowTheDateKind)
{
    // In an edit mask the 1 after the first semicolon keeps the separators in the text, and the
    // last part is the blank character. Untouched input therefore arrives as spaces around
    // slashes.
    const std::pair<Integer, const char*> cases[] = {
        {1, "9999/99/99;1; "}, {2, "99/99/9999;1; "}, {3, "99/99/9999;1; "}, {4, "99/99/99;1; "}, {5, "999/99/99;1; "}};
    for (const auto& [kind, mask] : cases) {
        m_dm->DateMode = kind;
        EXPECT_EQ(m_dm->DateFieldEditMask(), mask) << kind;
    }
    m_dm->DateMode = 3;
    EXPECT_EQ(m_dm->YMFieldEditMask(), "99/9999;1; ");
    EXPECT_EQ(m_dm->MDFieldEditMask(), "99/99;1; ");
    m_dm->DateMode = 5;
    EXPECT_EQ(m_dm->YearFieldEditMask(), "999;1; ");
}

TEST_F(FieldHandlers, MonthDayInKindThreeShowsAndTakesTheDayFirst)
{
    m_dm->DateMode = 3;
    TField* md = Field("MD");
    md->OnGetText = Method(m_dm, &TdmRadical::MDFieldGetText);
    md->OnSetText = Method(m_dm, &TdmRadical::MDFieldSetText);
    // Typed day first, stored month first: 25/12 becomes 1225, and the display turns it round
    // again.
    md->SetText("25/12");
    EXPECT_EQ(md->AsString(), "1225");
    EXPECT_EQ(md->Text(), "25/12");
    md->SetText("  /  ");
    EXPECT_TRUE(md->IsNull());
}

TEST_F(FieldHandlers, LeapDayIsAMonthDayOnlyInALeapYear)
{
    TField* md = Field("MD");
    md->OnValidate = Method(m_dm, &TdmRadical::MDFieldValidate);
    // A month-day has no year of its own, so the year of Today decides: 2024 has a 29 February,
    // 2023 has not.
    m_dm->Today = "20240301";
    md->SetAsString("0229");
    EXPECT_EQ(md->AsString(), "0229");
    m_dm->Today = "20230301";
    EXPECT_THROW(md->SetAsString("0229"), EAbort);
    EXPECT_NE(Script().LastText().find("E/000005"), AnsiString::npos);
}

TEST_F(FieldHandlers, SecondsAreTypedAsHoursMinutesSeconds)
{
    TField* secs = Field("SECS");
    secs->OnGetText = Method(m_dm, &TdmRadical::SecondFldGetText);
    secs->OnSetText = Method(m_dm, &TdmRadical::SecondFldSetText);
    // 1*3600 + 5*60 + 9 = 3909 seconds; the display pads the hours to four digits.
    secs->SetText("1:05:09");
    EXPECT_EQ(secs->AsInteger(), 3909);
    EXPECT_EQ(secs->Text(), "0001:05:09");
    // 75 minutes is refused before the field is written, so the 3909 from above is still there
    // afterwards.
    EXPECT_THROW(secs->SetText("1:75:00"), EAbort);
    EXPECT_EQ(secs->AsInteger(), 3909);
    EXPECT_NE(Script().LastText().find("E/100187"), AnsiString::npos);
    secs->SetText("0");
    EXPECT_EQ(secs->AsInteger(), 0);
}

TEST_F(FieldHandlers, YearMonthByKind)
{
    TField* ym = Field("YM");
    ym->OnGetText = Method(m_dm, &TdmRadical::YMFieldGetText);
    ym->OnSetText = Method(m_dm, &TdmRadical::YMFieldSetText);
    m_dm->DateMode = 4;
    // Kind 4 counts years from 1911: 110 + 1911 = 2021, and the month 7 is padded to 07.
    ym->SetText("110/7");
    EXPECT_EQ(ym->AsString(), "202107");
    EXPECT_EQ(ym->Text(), "110/07");
    // The stored 202107 does not depend on the kind, so a switch of DateMode changes the display
    // alone.
    m_dm->DateMode = 2;
    EXPECT_EQ(ym->Text(), "07/2021");
    ym->OnValidate = Method(m_dm, &TdmRadical::YMFieldValidate);
    // SetAsString goes past OnSetText, so the raw value reaches OnValidate. Month 13 and a
    // four-character value are refused with different codes.
    EXPECT_THROW(ym->SetAsString("202113"), EAbort);
    EXPECT_NE(Script().LastText().find("E/100002"), AnsiString::npos);
    EXPECT_THROW(ym->SetAsString("1700"), EAbort);
    EXPECT_NE(Script().LastText().find("E/200820"), AnsiString::npos);
}

TEST_F(FieldHandlers, YearsOfTheOtherCalendarAreStoredAsCommonYears)
{
    TField* yr = Field("YR");
    yr->OnGetText = Method(m_dm, &TdmRadical::YearFieldGetText);
    yr->OnSetText = Method(m_dm, &TdmRadical::YearFieldSetText);
    m_dm->DateMode = 5;
    yr->SetText("99");
    EXPECT_EQ(yr->AsString(), "2010");
    EXPECT_EQ(yr->Text(), "099");
    m_dm->DateMode = 1;
    yr->SetText("   ");
    EXPECT_EQ(yr->AsString(), "");
}

TEST_F(FieldHandlers, DatesAsTextOrAsDatesFollowTheKind)
{
    m_dm->DateMode = 3;
    TField* dt = Field("DT");
    dt->OnGetText = Method(m_dm, &TdmRadical::DateFieldGetText);
    dt->OnSetText = Method(m_dm, &TdmRadical::DateFieldSetText);
    dt->SetText("05/07/2021");
    EXPECT_EQ(dt->AsString(), "20210705");
    EXPECT_EQ(dt->Text(), "05/07/2021");
    dt->SetText("  /  /    ");
    EXPECT_EQ(dt->AsString(), "");

    TField* day = Field("DAY");
    day->OnGetText = Method(m_dm, &TdmRadical::DateFieldGetText);
    day->OnSetText = Method(m_dm, &TdmRadical::DateFieldSetText);
    // The same two handlers serve a real date field: blank input ends as null here, where the text
    // field above holds an empty string.
    day->SetText("06/07/2021");
    EXPECT_EQ(day->AsDateTime(), EncodeDate(2021, 7, 6));
    EXPECT_EQ(day->Text(), "06/07/2021");
    day->SetText("  /  /    ");
    EXPECT_TRUE(day->IsNull());
}

TEST_F(FieldHandlers, TimeOutsideTheDayIsRefused)
{
    TField* tm = Field("TM");
    tm->OnGetText = Method(m_dm, &TdmRadical::TimeFieldGetText);
    tm->OnSetText = Method(m_dm, &TdmRadical::TimeFieldSetText);
    tm->OnValidate = Method(m_dm, &TdmRadical::TimeFieldValidate);
    tm->SetText("9:5");
    EXPECT_EQ(tm->AsString(), "0905");
    EXPECT_EQ(tm->Text(), "09:05");
    EXPECT_THROW(tm->SetText("24:00"), EAbort);
    EXPECT_EQ(tm->AsString(), "0905");
}

TEST_F(FieldHandlers, NumberFormatsByDecimals)
{
    AnsiString format = "keep";
    // A negative count leaves the caller's format as it was. Zero does not mean whole numbers but
    // up to seven optional decimals, while 3 demands exactly three.
    m_dm->NumberFieldDisplayFormat(-1, format);
    EXPECT_EQ(format, "keep");
    m_dm->NumberFieldDisplayFormat(0, format);
    EXPECT_EQ(format, "#,##0.#######");
    m_dm->NumberFieldDisplayFormat(3, format);
    EXPECT_EQ(format, "#,##0.000");
    m_dm->NumberFieldEditFormat(format);
    EXPECT_EQ(format, "##0.#######");
}

TEST_F(FieldHandlers, TranslatingGivesTextFieldsTheConversionHandlersTheyLack)
{
    const TFieldGetTextEvent time = Method(m_dm, &TdmRadical::TimeFieldGetText);
    // A handler set beforehand must survive: TM keeps its display handler and gains just the
    // missing input handler. The integer and date fields are passed over.
    Field("TM")->OnGetText = time;
    m_dm->TranslateFields();
    EXPECT_TRUE(Field("TM")->OnGetText == time);
    EXPECT_TRUE(Field("TM")->OnSetText == TFieldSetTextEvent(Method(m_dm, &TdmRadical::DOSetText)));
    EXPECT_TRUE(Field("MD")->OnGetText == TFieldGetTextEvent(Method(m_dm, &TdmRadical::DOGetText)));
    EXPECT_FALSE(bool(Field("SECS")->OnGetText));
    EXPECT_FALSE(bool(Field("DAY")->OnSetText));
}

// ---- Code input through the pick window ----

namespace {

// A pick window that records each request and answers the rows set for it.
class TPickDouble : public TAutoObject {
public:
    std::vector<Variant> Requests;
    Variant Answer;

    Variant F2GetData(Variant& request)
    {
        Requests.push_back(request);
        return Answer;
    }

protected:
    const TDispatchTable& DispatchTable() const override
    {
        // Callers hold the double as a dispatch variant and find F2GetData by name, so it has to
        // be entered in this table.
        static const TDispatchTable table =
            TDispatchTableOf<TPickDouble>(&TAutoObject::DispatchTable()).Method("F2GetData", &TPickDouble::F2GetData);
        return table;
    }
};

class CodeInput : public FieldHandlers {
protected:
    void SetUp() override
    {
        FieldHandlers::SetUp();
        m_pick = new TPickDouble;
        m_dm->Brokers->PickWindow = Variant(DispatchPtr(m_pick));
        // The bounds are low and high pairs: rows 0 to 0 and columns 0 to 1, one row of code and
        // name.
        m_pick->Answer = VarArrayCreate({0, 0, 0, 1}, varVariant);
        m_pick->Answer.Put({0, 0}, "C001");
        m_pick->Answer.Put({0, 1}, "Customer one");
    }
    TPickDouble* m_pick = nullptr;
};

} // namespace

TEST_F(CodeInput, PickedCodeReplacesTheTypedText)
{
    m_dm->Brokers->SetSysInfoValue("SYS054", "2");
    m_dm->CustomerFieldSetText(Field("MD"), "c1");
    EXPECT_EQ(Field("MD")->AsString(), "C001");
    ASSERT_EQ(m_pick->Requests.size(), 1u);
    EXPECT_EQ(m_pick->Requests[0].Get({0}).AsString(), "WIQMA");
    EXPECT_EQ(m_pick->Requests[0].Get({1}).AsString(), "62"); // mode 2 asks the next query
    EXPECT_EQ(m_pick->Requests[0].Get({2}).Get({0}).AsString(), "c1");
}

TEST_F(CodeInput, ModeOneOrACancelledPickKeepsTheTypedText)
{
    m_dm->Brokers->SetSysInfoValue("SYS056", "1");
    m_dm->CostFieldSetText(Field("MD"), "K9");
    EXPECT_EQ(Field("MD")->AsString(), "K9");
    EXPECT_TRUE(m_pick->Requests.empty());

    m_dm->Brokers->SetSysInfoValue("SYS056", "3");
    // An empty answer is how the double plays a cancelled window; mode 3 does ask, but K8 stays as
    // typed.
    m_pick->Answer = Variant();
    m_dm->CostFieldSetText(Field("MD"), "K8");
    EXPECT_EQ(Field("MD")->AsString(), "K8");
    ASSERT_EQ(m_pick->Requests.size(), 1u);
    EXPECT_EQ(m_pick->Requests[0].Get({0}).AsString(), "JEFMA");
    EXPECT_EQ(m_pick->Requests[0].Get({1}).AsString(), "66");
}
