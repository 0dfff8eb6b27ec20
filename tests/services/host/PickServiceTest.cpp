#include "HostFixture.h"

namespace {

// The pick-window request as the module builds it: 19 elements, table, code, keys, flag and text first.
Variant PickRequest(const char* table, const char* code, const char* text)
{
    std::vector<Variant> request(19);
    request[0] = table;
    request[1] = code;
    request[2] = VarArrayOf({text});
    request[3] = false;
    request[4] = text;
    return VarArrayOf(request);
}

} // namespace

class PickTest : public HostTest {
protected:
    Variant Pick() const { return OleGet(Host(), "Com_Tebrol"); }

    AnsiString Calc(const AnsiString& expression, AnsiString* confirmed = nullptr) const
    {
        Variant expr = expression;
        const AnsiString value = VarToStr(OleCall(Pick(), "GetCalcValue", {ByRef(expr), 0}));
        if (confirmed)
            *confirmed = VarToStr(expr);
        return value;
    }
};

TEST_F(PickTest, TheLookUpListAnswersTheChosenRowOrNothing)
{
    Answers().Push(TPickKind::Row, VarArrayOf({"I-1", "当归"}));
    Variant request = PickRequest("KUDMB", "63", "I-");
    const Variant chosen = OleCall(Pick(), "F2GetData", {ByRef(request)});
    ASSERT_TRUE(VarIsArray(chosen));
    ASSERT_TRUE(VarIsArray(chosen[0]));
    EXPECT_EQ(VarToStr(chosen[0][1]), "当归");
    EXPECT_EQ(Answers().Prompts.back().Text, "I-");
    EXPECT_EQ(Log().back(), "Pick F2GetData [\"KUDMB\",\"63\",[\"I-\"],\"I-\"] -> [\"I-1\",\"当归\"]");

    EXPECT_TRUE(OleCall(Pick(), "F2GetData", {ByRef(request)}).IsEmpty()) << "nothing queued: cancelled";
}

TEST_F(PickTest, TheDateWindowAnswersADateOrAnEmptyText)
{
    Answers().Push(TPickKind::Date, "20240229");
    Answers().Push(TPickKind::Date, "20230229");
    const Variant params = VarArrayOf({false, "20240101", DemoDatabase});
    EXPECT_EQ(VarToStr(OleCall(Pick(), "ShowInputDay", {params})), "20240229");
    EXPECT_THROW(OleCall(Pick(), "ShowInputDay", {params}), EOleError);
    EXPECT_EQ(VarToStr(OleCall(Pick(), "ShowInputDay", {params})), "");
}

TEST_F(PickTest, ThePhraseWindowOffersTheCommonPhrasesAndWritesTheChosenOne)
{
    OpenSystemDatabase()->ExecScript(
        "INSERT INTO VKTMJ (MJ001, MJ002, MJ003, MJ004) VALUES ('KYUcbk98', 'VK', 1, '本人常用');"
        "INSERT INTO VKTMJ (MJ001, MJ002, MJ003, MJ004) VALUES ('OTHER', '', 1, '别家公司')");
    Answers().Push(TPickKind::Phrase, 1);
    Answers().Push(TPickKind::Phrase, "自己输入");
    Variant text = "旧";
    EXPECT_EQ(OleCall(Pick(), "GetPhrase2", {"VK", DemoCompanyID, 0, ByRef(text)}).AsInteger(), 0);
    const std::vector<AnsiString>& offered = Answers().Prompts.back().Choices;
    ASSERT_GE(offered.size(), 2u);
    EXPECT_EQ(offered[0], "本人常用");
    EXPECT_EQ(offered[1], "合格");
    EXPECT_EQ(std::count(offered.begin(), offered.end(), AnsiString("别家公司")), 0);
    EXPECT_EQ(VarToStr(text), "合格");

    EXPECT_EQ(OleCall(Pick(), "GetPhrase2", {"VK", DemoCompanyID, 0, ByRef(text)}).AsInteger(), 0);
    EXPECT_EQ(VarToStr(text), "自己输入");
    EXPECT_LT(OleCall(Pick(), "GetPhrase2", {"VK", DemoCompanyID, 0, ByRef(text)}).AsInteger(), 0);
    EXPECT_EQ(VarToStr(text), "自己输入") << "a cancelled window leaves the text";

    Answers().Push(TPickKind::Phrase, 99);
    EXPECT_THROW(OleCall(Pick(), "GetPhrase2", {"VK", DemoCompanyID, 0, ByRef(text)}), EOleError);
}

TEST_F(PickTest, TheCharacterWindowAnswersAnArrayOfTheCharacters)
{
    Answers().Push(TPickKind::Characters, "℃");
    Variant mode = 2;
    const Variant chosen = OleCall(Pick(), "ShowCharaters", {"VK", DemoCompanyID, ByRef(mode), false, "0"});
    ASSERT_TRUE(VarIsArray(chosen));
    EXPECT_EQ(VarToStr(chosen[0]), "℃");
    EXPECT_TRUE(OleCall(Pick(), "ShowCharaters", {"VK", DemoCompanyID, ByRef(mode), false, "0"}).IsEmpty());
}

TEST_F(PickTest, TheCalculatorEvaluatesArithmeticAndAnswersNothingForAnythingElse)
{
    struct Case {
        const char* expression;
        const char* value;
    };
    const Case cases[] = {
        {"1+2*3", "7"},          {"(1 + 2) * 3", "9"},     {"10/4", "2.5"},       {"-3+5", "2"},
        {"--3", "3"},            {"1,234.5*2", "2469"},    {"50%", "0.5"},        {"0.1+0.2", "0.3"},
        {" 7 ", "7"},            {"2*-0", "0"},            {".5+1", "1.5"},
        {"1/0", ""},             {"1;DROP TABLE YRUMK", ""}, {"2^3", ""},         {"abc", ""},
        {"", ""},                {"(1+2", ""},             {"1+2)", ""},          {"1e5", ""},
        {"1,23", ""},            {"$(rm -rf x)", ""},      {"SQRT(4)", ""},       {"1 2", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Calc(c.expression), c.value) << c.expression;
}

TEST_F(PickTest, TheCalculatorRefusesNestingAndLengthBeyondItsBounds)
{
    EXPECT_EQ(Calc(AnsiString(60, '(') + "1" + AnsiString(60, ')')), "1");
    EXPECT_EQ(Calc(AnsiString(5000, '(') + "1" + AnsiString(5000, ')')), "");
    EXPECT_EQ(Calc(AnsiString(500, '-') + "1"), "");
}

TEST_F(PickTest, TheCalculatorTakesTheExpressionTheUserConfirms)
{
    Answers().Push(TPickKind::Calculation, "6*7");
    Answers().Push(TPickKind::Calculation, Variant());
    AnsiString confirmed;
    EXPECT_EQ(Calc("1+1", &confirmed), "42");
    EXPECT_EQ(confirmed, "6*7");
    EXPECT_EQ(Calc("1+1", &confirmed), "") << "cancelled";
    EXPECT_EQ(confirmed, "1+1");
}

TEST_F(PickTest, AnotherAnswerSourceCanTakeOver)
{
    struct Fixed : IPickAnswerSource {
        Variant Answer(const TPickPrompt& prompt) override
        {
            return prompt.Kind == TPickKind::Date ? Variant("20200101") : Variant();
        }
    };
    Object().Services().SetAnswers(std::make_shared<Fixed>());
    EXPECT_EQ(VarToStr(OleCall(Pick(), "ShowInputDay", {VarArrayOf({false, "", DemoDatabase})})), "20200101");
    Object().Services().SetAnswers(nullptr);
    EXPECT_EQ(VarToStr(OleCall(Pick(), "ShowInputDay", {VarArrayOf({false, "", DemoDatabase})})), "");
}
