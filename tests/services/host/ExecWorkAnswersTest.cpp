// The host answering program starts, prints and message links from the data root, as the stand-alone host
// object does.
#include "HostFixture.h"

#include "services/host/ManagerObject.h"

struct ExecWorkCase {
    const char* What;
    Variant Who;
    Variant Options;
    Integer Mode;
    Integer Answer;
};

TEST_F(HostTest, StandAloneHostAnswersStartsFromTheProgramRecordsAndRights)
{
    const Variant manager(MakeAutoObject<TParvikManager>());
    const Variant start = VarArrayOf({0, 4, Variant()});
    const ExecWorkCase cases[] = {
        {"a program the user may run", VarArrayOf({DemoUserID, DemoCompanyID, LevelProgramID, 0}), start, 2, 0},
        {"an unknown program", VarArrayOf({DemoUserID, DemoCompanyID, "YRUK99", 0}), start, 2, -1},
        {"a user without rights", VarArrayOf({"NOBODY", DemoCompanyID, LevelProgramID, 0}), start, 2, -5},
        {"a print", VarArrayOf({"NOBODY", DemoCompanyID, "YRUR27", 0}), VarArrayOf({6, 0, "P"}), 0, 0},
        {"the message program's link", VarArrayOf({DemoUserID, DemoCompanyID, "KEPI05"}), start, 2, 0},
    };
    for (const ExecWorkCase& c : cases) {
        Variant who = c.Who, params = "", options = c.Options, mode = c.Mode, result;
        EXPECT_EQ(OleCall(manager, "ExecWork", {ByRef(who), ByRef(params), ByRef(options), ByRef(mode), ByRef(result)})
                      .AsInteger(),
                  c.Answer)
            << c.What;
    }
}

TEST_F(HostTest, HostAnswersFromTheDataRootOnlyWhenAskedTo)
{
    Variant who = VarArrayOf({DemoUserID, DemoCompanyID, "YRUK99", 0}), params, options, mode = 2, result;
    EXPECT_EQ(OleCall(Host(), "ExecWork", {ByRef(who), ByRef(params), ByRef(options), ByRef(mode), ByRef(result)})
                  .AsInteger(),
              0);
    Object().AnswerFromDataRoot = true;
    EXPECT_EQ(OleCall(Host(), "ExecWork", {ByRef(who), ByRef(params), ByRef(options), ByRef(mode), ByRef(result)})
                  .AsInteger(),
              -1);
}
