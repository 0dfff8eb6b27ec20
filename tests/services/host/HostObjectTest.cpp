#include "HostFixture.h"

#include "services/setup/MessageTexts.h"

namespace {

AnsiString ShippedText(const char* kind, const char* code)
{
    for (const TMessageText& m : MessageTexts())
        if (AnsiString(m.Kind) == kind && AnsiString(m.Code) == code)
            return m.Text;
    return "<not shipped>";
}

} // namespace

TEST_F(HostTest, AnswersTheAcceptedVersionAndLetsATestChangeIt)
{
    EXPECT_EQ(OleCall(Host(), "DependencyVersion").AsInteger(), 8000);
    OlePut(Host(), "DependencyVersion", 8001);
    EXPECT_EQ(OleGet(Host(), "DependencyVersion").AsInteger(), 8001);
    Object().SetDependencyVersion(7999);
    EXPECT_EQ(OleCall(Host(), "DependencyVersion").AsInteger(), 7999);
}

TEST_F(HostTest, HandsOutTheSameServiceObjectEachTime)
{
    for (const char* member : {"Com_Validator", "Com_Tebrol", "Com_Counter"}) {
        const Variant first = OleGet(Host(), member);
        ASSERT_EQ(VarType(first), varDispatch) << member;
        EXPECT_EQ(first.AsDispatch().Get(), OleCall(Host(), member).AsDispatch().Get()) << member;
    }
    EXPECT_NE(OleGet(Host(), "Com_Validator").AsDispatch().Get(), OleGet(Host(), "Com_Counter").AsDispatch().Get());
}

TEST_F(HostTest, GivesMessageTextsByKindAndCodeAndKindTTheErrorText)
{
    struct Case {
        const char* kind;
        const char* code;
        AnsiString expected;
    };
    const Case cases[] = {
        {"E", "000014", ShippedText("E", "000014")},
        {"T", "000014", ShippedText("E", "000014")},
        {"e", "000014", ShippedText("E", "000014")},
        {"I", "200007", ShippedText("I", "200007")},
        {"W", "000005", ShippedText("W", "000005")},
        {"E", "999999", ""},
        {"X", "000014", ""},
    };
    for (const Case& c : cases) {
        EXPECT_NE(c.expected, "<not shipped>") << c.kind << "/" << c.code;
        EXPECT_EQ(VarToStr(OleCall(Host(), "GetMessage", {c.kind, c.code})), c.expected) << c.kind << "/" << c.code;
    }
}

TEST_F(HostTest, ExecWorkAnswersTheConfiguredValueWritesItsResultAndLogsTheCall)
{
    Variant who = VarArrayOf({"VK", DemoCompanyID, "YRUK28", 0});
    Variant params = VarArrayOf({"0", "Q"});
    Variant options = VarArrayOf({0, 4, Variant()});
    Variant mode = 2;
    Variant result = "untouched";
    EXPECT_EQ(OleCall(Host(), "ExecWork", {ByRef(who), ByRef(params), ByRef(options), ByRef(mode), ByRef(result)})
                  .AsInteger(),
              0);
    EXPECT_TRUE(result.IsEmpty());
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log().back(), "ExecWork who=[\"VK\",\"KYUcbk98\",\"YRUK28\",0] params=[\"0\",\"Q\"] "
                            "options=[0,4,Unassigned] mode=2 -> 0");

    Object().ExecWorkAnswer = -5;
    Object().ExecWorkResult = "done";
    EXPECT_EQ(OleCall(Host(), "ExecWork", {ByRef(who), ByRef(params), ByRef(options), ByRef(mode), ByRef(result)})
                  .AsInteger(),
              -5);
    EXPECT_EQ(VarToStr(result), "done");
    EXPECT_NE(Log().back().find("-> -5"), AnsiString::npos);
}

TEST_F(HostTest, ExecWorkAsksItsHandlerWhenOneIsSet)
{
    TExecWorkCall seen;
    Object().OnExecWork = [&](const TExecWorkCall& call, Variant& result) {
        seen = call;
        result = 42;
        return 3;
    };
    Variant result;
    EXPECT_EQ(OleCall(Host(), "ExecWork", {VarArrayOf({"VK"}), Variant(), VarArrayOf({6, 0, "P"}), 0, ByRef(result)})
                  .AsInteger(),
              3);
    EXPECT_EQ(result.AsInteger(), 42);
    EXPECT_EQ(VarToStr(seen.Options[2]), "P");
    EXPECT_EQ(seen.Mode, 0);
}

TEST_F(HostTest, CallHelpIsLogged)
{
    Variant topic;
    Object().OnCallHelp = [&](const Variant& t) { topic = t; };
    OleCall(Host(), "CallHelp", {VarArrayOf({"YRU", "YRUK27"})});
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log().back(), "CallHelp [\"YRU\",\"YRUK27\"]");
    EXPECT_EQ(VarToStr(topic[1]), "YRUK27");
}
