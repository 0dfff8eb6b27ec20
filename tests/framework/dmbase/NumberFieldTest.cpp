// Numeric fields of the base data module: precisions from the column definitions, decimals by kind and by
// currency, and typed numbers checked against the column's range, refused without losing the stored value.
#include "BaseWorld.h"

namespace {

// One typed input and its outcome. An empty Message also means that the input is expected to be
// taken.
struct TTypedCase {
    const char* Text;
    double Stored;       // the field's value afterwards
    const char* Message; // the message shown, "" for none
};

class NumberInput : public BaseModuleTest {
protected:
    void SetUp() override
    {
        BaseModuleTest::SetUp();
        // The validator's answer must be in place before the next line asks for it. The 0 given
        // with the list then makes both columns whole numbers, although their definitions allow
        // six decimals.
        AnswerPrecisions();
        Dm().LoadFieldPrecisions("YRUML");
        Dm().SetDecimalFieldList(0, "cdsBody1:ML002,ML003");
    }

    // Types text into a field of the stored range; true when the input was taken.
    bool Type(TField* field, const AnsiString& text)
    {
        cdsBody1->Edit();
        try {
            // SetText takes the path of a user's typing through OnSetText, where SetAsFloat would
            // hand over a ready number. A refusal arrives as EAbort, and any other exception goes
            // on to the test.
            field->SetText(text);
        } catch (const EAbort&) {
            // Gives up the edit, so the stored value returns and the dataset is back in browse
            // state for the next input.
            cdsBody1->Cancel();
            return false;
        }
        cdsBody1->Post();
        return true;
    }
};

} // namespace

TEST_F(NumberInput, ColumnPrecisionsGiveTheFieldItsBoundAndDecimals)
{
    // The first definition of a column stands; the table was asked for by name.
    EXPECT_EQ(Dm().Precisions()->Values("ML003"), "18.6");
    // Three rows were answered, but the second one for ML003 adds no entry.
    EXPECT_EQ(Dm().Precisions()->Count(), 2);
    ASSERT_FALSE(Host->Validator->AskedValues.empty());
    EXPECT_EQ(VarToStr(Host->Validator->AskedValues.back().Get({0})), "YRUML");

    // The 0 comes from the decimal list, not from the 6 in "18.6". ML004 is in no list, and -1
    // reports that.
    EXPECT_EQ(Dm().GetNumberFieldDecimals("ML003"), 0);
    EXPECT_EQ(Dm().GetNumberFieldDecimals("ML004"), -1);
    // Text being edited carries no thousands separators, while the display text below does.
    EXPECT_EQ(ML003->EditFormat(), "##0.");
    EXPECT_TRUE(bool(ML003->OnSetText));
    EXPECT_TRUE(bool(ML003->OnGetText));
    cdsBody1->Edit();
    ML003->SetAsFloat(12345);
    EXPECT_EQ(ML003->DisplayText(), "12,345");
    cdsBody1->Cancel();
}

// The bound follows from "18.6": 18 digits less 6 decimals leave 12 before the point, so
// 999999999999 is the largest value taken and 1234567890123, with 13 digits, is refused. With zero
// decimals 12.6 becomes 13. Separators and outer blanks are dropped, and empty text stores 0, not
// null.
TEST_F(NumberInput, TypedNumbersAreRoundedRangeCheckedOrRefused)
{
    const TTypedCase cases[] = {
        {"-1,000", -1000, ""},
        {" 12.6 ", 13, ""},
        {"", 0, ""},
        {"999999999999", 999999999999.0, ""},
        {"1234567890123", 50, "截止批量 不可大于 999999999999!"},
        {"-1234567890123", 50, "截止批量 不可小于 -999999999999!"},
        {"12a", 50, "截止批量: \"12a\" 不是有效的数字!"},
        {"1.2.3", 50, "截止批量: \"1.2.3\" 不是有效的数字!"},
    };
    for (const TTypedCase& c : cases) {
        // Back to 50 before each case, so a refused input can be told from one that stored
        // something.
        cdsBody1->Edit();
        ML003->SetAsFloat(50);
        cdsBody1->Post();
        // Cleared per case, because the checks below count the messages of this input alone.
        Script().Clear();
        const bool taken = Type(ML003, c.Text);
        EXPECT_EQ(taken, *c.Message == 0) << c.Text;
        EXPECT_DOUBLE_EQ(ML003->AsFloat(), c.Stored) << c.Text;
        EXPECT_FALSE(ML003->IsNull()) << c.Text;
        if (*c.Message == 0) {
            EXPECT_TRUE(Script().Shown().empty()) << c.Text;
            continue;
        }
        // Must stop the test on failure, since LastShown reads the end of this list.
        ASSERT_EQ(Script().Shown().size(), 1u) << c.Text;
        EXPECT_EQ(Trim(LastShown().Text), c.Message) << c.Text;
        EXPECT_EQ(LastShown().Icon, TShownIcon::Error) << c.Text;
    }
}

// "6.6" leaves 6 - 6 = 0 digits before the point. Taken literally that would refuse every number
// from 1 up, so no bound is applied and 12345678 passes.
TEST_F(NumberInput, AColumnWithoutIntegerDigitsIsNotRangeChecked)
{
    Dm().Precisions()->SetValues("ML002", "6.6");
    EXPECT_TRUE(Type(ML002, "12345678"));
    EXPECT_DOUBLE_EQ(ML002->AsFloat(), 12345678);
}

TEST_F(NumberInput, AFailingCurrencyLookUpRefusesTheInputAndIsAskedAgainLater)
{
    // Ties the money field AMOUNT to the currency in cdsBody1CURR, so its decimals depend on the
    // record's currency and need a look-up.
    Dm().CurrencyFieldLists()->Add("cdsBody1CURR||cdtMoney=cdsBody1:AMOUNT");
    Dm().ApplyDecimalFormat("cdsBody1:AMOUNT", -1, true);
    auto* failing = new TFailingCounter;
    const Variant failingObject{DispatchPtr(failing)}; // keeps it alive after the gateway is replaced
    B().Counter = failingObject;

    // Without the currency's decimals the number cannot be rounded, so the input is refused and
    // AMOUNT keeps its 1.5.
    EXPECT_FALSE(Type(AMOUNT, "2.345"));
    EXPECT_DOUBLE_EQ(AMOUNT->AsFloat(), 1.5);
    ASSERT_EQ(Script().Shown().size(), 1u);
    EXPECT_NE(LastShown().Text.find("counter gateway down"), AnsiString::npos);
    // A failed look-up leaves no entry. If it did, the currency would go on being answered from
    // the cache after the gateway had recovered.
    EXPECT_TRUE(Dm().CurrencyCache().empty());

    // The gateway is back: RMB has two money decimals, read once and then kept.
    B().Counter = Host->ComCounter();
    // The row gives the currency and then its decimals by kind. The first number, 4, is the one
    // for prices and the second, 2, the one for money, so 2.345 is stored as 2.35.
    Host->Counter->Answers["SimpleSql"] =
        VarArrayOf({VarArrayOf({Variant("RMB"), Variant(4), Variant(2), Variant(4), Variant(2)})});
    EXPECT_TRUE(Type(AMOUNT, "2.345"));
    EXPECT_DOUBLE_EQ(AMOUNT->AsFloat(), 2.35);
    EXPECT_TRUE(Type(AMOUNT, "1,234.5"));
    EXPECT_EQ(AMOUNT->DisplayText(), "1,234.50");
    // One request served both accepted amounts; the second took its decimals from the cache.
    EXPECT_EQ(Host->Counter->Services.size(), 1u);
    // The currency is found in lower case as well, and the same cached row answers for another
    // kind.
    EXPECT_EQ(Dm().GetCurrencyDecimals("rmb", cdtPrice), 4);
    EXPECT_EQ(failing->Calls, 1);
}

// An unknown currency gives 0 decimals, and that result is kept too. The second call asks for
// another kind, yet there is a single request, because one look-up covers all kinds of a currency.
TEST_F(BaseModuleTest, AnUnknownCurrencyHasNoDecimalsAndIsAnsweredFromTheCache)
{
    EXPECT_EQ(Dm().GetCurrencyDecimals("XYZ", cdtMoney), 0);
    EXPECT_EQ(Dm().GetCurrencyDecimals("XYZ", cdtUnitCost), 0);
    ASSERT_EQ(Host->Counter->Services.size(), 1u);
    EXPECT_EQ(Host->Counter->Services[0], "SimpleSql");
    const AnsiString query = VarToStr(Host->Counter->LastParams.Get({0}));
    EXPECT_NE(query.find("$$HUVMF HUVMF"), AnsiString::npos) << query;
    EXPECT_NE(query.find("='XYZ'"), AnsiString::npos) << query;
    // No currency at all is a different case from an unknown one: -1 instead of 0.
    EXPECT_EQ(Dm().GetCurrencyDecimals("", cdtMoney), -1);
}

// With both options on, 12345.5 shows as "12,345.50". Switching them off drops the separator and
// the filling zero, and the edit format turns from fixed to optional decimals. The change shows at
// once, without setting the list or the value again.
TEST_F(BaseModuleTest, QuantityTextsFollowTheUsersThousandsAndZeroOptions)
{
    Dm().SetDecimalFieldList(2, "cdsBody1:ML003");
    cdsBody1->Edit();
    ML003->SetAsFloat(12345.5);
    EXPECT_EQ(ML003->DisplayText(), "12,345.50");
    Dm().QuantityAutoZero = false;
    Dm().QuantityThousand = false;
    EXPECT_EQ(ML003->DisplayText(), "12345.5");
    EXPECT_EQ(ML003->EditFormat(), "##0.##");
    EXPECT_EQ(Dm().GetKindDecimals(2), 2);
    // A kind for which no list was set answers -1.
    EXPECT_EQ(Dm().GetKindDecimals(3), -1);
    cdsBody1->Cancel();
}

// Positions count from 1, and 0 means not found. In "cdsBody1:ML002,ML003" the colon is character
// 9, so ML002 starts at 10 and ML003 at 16. ML00 is only the beginning of longer words and does
// not count, nor does a different case. Line breaks delimit a word as commas do, and an empty word
// is not found.
TEST(FindWholeWord, FindsOnlyDelimitedOccurrences)
{
    const struct {
        const char* Word;
        const char* Text;
        Integer Position;
    } cases[] = {
        {"ML003", "cdsBody1:ML002,ML003", 16}, {"ML00", "cdsBody1:ML002,ML003", 0},
        {"ML002", "cdsBody1:ML002,ML003", 10}, {"A", "AA;A", 4},
        {"ml003", "cdsBody1:ML003", 0},        {"X", "X", 1},
        {"X", "a X\r\n", 3},                   {"", "X", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindWholeWord(c.Word, c.Text), c.Position) << c.Word << " in " << c.Text;
}
