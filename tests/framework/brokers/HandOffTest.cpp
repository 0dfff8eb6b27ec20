// Program start, print and the document hand-off to the pager and the message program, on the real host.
#include "HostWorld.h"

#include "platform/com/AutoObject.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/PathMap.h"

#include <fstream>
#include <sstream>

namespace {

// A pager that is there but cannot take the message.
class TBrokenPager : public TAutoObject {
public:
    // The method is found and called and fails only then, unlike an object that does not know the
    // name.
    bool ShowSendParvik(Variant&, const Variant&, const Variant&, const Variant&)
    {
        throw EOleError("pager offline");
    }

protected:
    const TDispatchTable& DispatchTable() const override
    {
        static const TDispatchTable table = TDispatchTableOf<TBrokenPager>(&TAutoObject::DispatchTable())
                                                .Method("ShowSendParvik", &TBrokenPager::ShowSendParvik);
        return table;
    }
};

// Maps the Windows name to the real file and reads it in binary, so bytes and line ends stay as
// written. A file that cannot be opened gives an empty string.
std::string ReadFile(const AnsiString& windowsName)
{
    std::ifstream in(MapPath(windowsName), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class HandOff : public HostWorld {
protected:
    // Starts the program with error messages switched on by the last argument; the host's answer
    // comes back unchanged.
    Integer Start(const AnsiString& program)
    {
        Variant result;
        return B().RunProgram(program, "MK001='Y1'", Variant(), result, true);
    }
};

// The name the data root holds for YRUK27, in column MB002 of ZEBMB. Messages and links show it in
// place of the program's ID.
const char* const kProgramName = "检验水平维护";

} // namespace

struct StartCase {
    Integer Answer;
    const char* Shown; // nullptr: no message
};

TEST_F(HandOff, ProgramStartReportsTheHostsRefusalWithTheProgramsName)
{
    // Zero and positive answers show nothing, negative ones show a message. The -8 row still opens
    // a box, with a single blank as its text. It must stay last, because the checks after the loop
    // expect -8.
    const StartCase cases[] = {
        {0, nullptr},
        {3, nullptr},
        {-5, "[检验水平维护]作业程序无运行作业权限! "},
        {-1, "[检验水平维护]作业程序文档不存在! "},
        {-8, " "},
    };
    for (const StartCase& c : cases) {
        // Clearing the script for each row makes the count of one message below belong to that
        // row.
        Script().Clear();
        Host().ExecWorkAnswer = c.Answer;
        EXPECT_EQ(Start(LevelProgramID), c.Answer);
        if (!c.Shown) {
            EXPECT_TRUE(Script().Shown().empty()) << c.Answer;
            continue;
        }
        ASSERT_EQ(Script().Shown().size(), 1u) << c.Answer;
        EXPECT_EQ(LastShown().Text, c.Shown) << c.Answer;
    }
    EXPECT_EQ(LastLog(), "ExecWork who=[\"VK\",\"KYUcbk98\",\"YRUK27\"," + IntToStr(FormWindow()) +
                             "] params=\"MK001='Y1'\" options=[0,4,Unassigned] mode=2 -> -8");

    // Without errors shown the caller only gets the answer.
    Script().Clear();
    Variant result;
    // The host still answers -8 from the last row of the loop.
    EXPECT_EQ(B().RunProgram(LevelProgramID, "", Variant(), result, false), -8);
    EXPECT_TRUE(Script().Shown().empty());
}

TEST_F(HandOff, HostAnsweringFromTheDataRootRefusesUnknownProgramsAndUsersWithoutRights)
{
    // From here the host decides from its stored rows instead of the fixed ExecWorkAnswer.
    Host().AnswerFromDataRoot = true;
    EXPECT_EQ(Start(LevelProgramID), 0);
    EXPECT_EQ(Start("YRUK99"), -1);
    // An unknown program has no stored name, so the message falls back to its ID; the refusal
    // further down shows the name.
    EXPECT_EQ(LastShown().Text, "[YRUK99]作业程序文档不存在! ");
    B().UserID = "NOBODY";
    EXPECT_EQ(Start(LevelProgramID), -5);
    EXPECT_EQ(LastShown().Text, AnsiString("[") + kProgramName + "]作业程序无运行作业权限! ");
}

TEST_F(HandOff, PrintGoesToTheHostAsAPrintRequest)
{
    Host().AnswerFromDataRoot = true;
    // The second list travels as the third element of the options, behind the 6 that marks a
    // print, and the params stay unassigned.
    const Variant answer = B().ExecPrint(VarArrayOf({"VK", DemoCompanyID, "YRUR27", 0}), VarArrayOf({true, "P1"}));
    EXPECT_EQ(answer.AsInteger(), 0);
    EXPECT_EQ(LastLog(), "ExecWork who=[\"VK\",\"KYUcbk98\",\"YRUR27\",0] params=Unassigned "
                         "options=[6,0,[True,\"P1\"]] mode=0 -> 0");
}

TEST_F(HandOff, MessageProgramLinkEscapesTheQueryAndTheNames)
{
    // In the address = becomes %3D and ' becomes %27, while letters and digits stay as they are.
    EXPECT_EQ(B().MessageCentreLink("MK001='Y1'"),
              AnsiString("<A href=\"zarq://Quenlo/KYUcbk98/YRUK27/query/MK001%3D%27Y1%27\">") + kProgramName + "</A>");

    // A name with markup characters shows that two escapes are at work: percent codes for the
    // parts of the address, and entities such as &lt; for the visible name.
    OpenSystemDatabase()->ExecScript("UPDATE ZEBMB SET MB002 = 'A<B & \"C\"' WHERE MB001 = 'YRUK27'");
    B().CompanyID = "C 1";
    EXPECT_EQ(B().MessageCentreLink("x\"><script>"),
              "<A href=\"zarq://Quenlo/C%201/YRUK27/query/x%22%3E%3Cscript%3E\">A&lt;B &amp; &quot;C&quot;</A>");
}

TEST_F(HandOff, MessageProgramIsStartedWithTheLinkAndTheHandOffAnswersFalse)
{
    // False does not mean failure here: the log line below shows that the message program was
    // started and answered 0.
    EXPECT_FALSE(B().SendDocument(3, "Q"));
    EXPECT_EQ(LastLog(), "ExecWork who=[\"VK\",\"KYUcbk98\",\"KEPI05\"] params=[\"0\",[\"\",\"\",\"" +
                             AnsiString("<A href=\\\"zarq://Quenlo/KYUcbk98/YRUK27/query/Q\\\">") + kProgramName +
                             "</A>\"]] options=[0,4,Unassigned] mode=2 -> 0");
    // Without a host object kind 3 raises an exception, where a missing pager merely gives false.
    B().HostObject.Clear();
    EXPECT_THROW(B().SendDocument(3, "Q"), Exception);
}

TEST_F(HandOff, PagerTakesTheMessageAndLogsIt)
{
    EXPECT_TRUE(B().SendDocument(2, VarArrayOf({"请签核 A001"})));
    const std::string log = ReadFile(ClientFolder() + "Log\\Pager_" + FormatDateTime("yyyymmdd", Now()) + ".log");
    // The search starts at the closing bracket, so what the line holds before it does not matter.
    // The log is UTF-8, so the code page 936 message is converted before it is compared.
    EXPECT_NE(log.find("] ShowSendParvik user=\"VK\" to=[\"KYUcbk98\",\"YRUK27\"] message=\"" +
                       AnsiToUtf8("请签核 A001", 936) + "\"\n"),
              std::string::npos)
        << log;
}

TEST_F(HandOff, PagerHandOffIsFalseWhenNoPagerTookTheMessage)
{
    // Three failures follow: no registered pager, a pager that throws, and an object without the
    // method. Each gives false, and none shows the user a message.
    UnregisterClassLibrary("VKTPagerC.Class1");
    EXPECT_FALSE(B().SendDocument(2, VarArrayOf({"m"})));

    RegisterAutoClass("VKTPagerC.Class1", "", [] { return MakeAutoObject<TBrokenPager>(); });
    EXPECT_FALSE(B().SendDocument(2, VarArrayOf({"m"})));
    // An object that is no pager at all.
    RegisterAutoClass("VKTPagerC.Class1", "", [] { return MakeAutoObject<TAutoObject>(); });
    EXPECT_FALSE(B().SendDocument(2, VarArrayOf({"m"})));
    UnregisterAutoClass("VKTPagerC.Class1");
    EXPECT_TRUE(Script().Shown().empty());
}

TEST_F(HandOff, UnknownKindsHandNothingOn)
{
    EXPECT_FALSE(B().SendDocument(0, "Q"));
    EXPECT_FALSE(B().SendDocument(4, "Q"));
    // An empty log shows that neither kind reached the host.
    EXPECT_TRUE(Log().empty());
}
