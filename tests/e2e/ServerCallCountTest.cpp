// The calls the module's window makes on the application server for each of a person's actions: across a network
// each one is a round trip, so an action must not ask the server for what it already has. The server runs in the
// process and counts every call it is made (AppServerCalls); a remote server's client counts the same calls.
#include "e2e/ModuleSession.h"

#include "platform/com/ComObj.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using TCalls = std::map<std::string, Int64>;

std::string Listed(const TCalls& calls)
{
    std::string text;
    for (const auto& [member, count] : calls)
        text += " " + member + "=" + std::to_string(count);
    return text;
}

class ServerCallCount : public ModuleSession {
protected:
    ServerCallCount() { WithDemoLevels = true; }

    // The calls of one run of the script (the window opened, the steps, the window closed); an error box is a
    // failure unless the run may show one.
    TCalls CallsOf(const std::string& script, const std::string& name, bool errorBoxAllowed = false)
    {
        ResetAppServerCalls();
        const TSessionRun run = Run(script, name);
        const TAppServerCalls calls = AppServerCalls();
        EXPECT_EQ(run.ExitCode, 0) << Joined(run.Lines);
        EXPECT_EQ(FirstLineStarting(run.Lines, "script-error"), "") << Joined(run.Lines);
        EXPECT_EQ(FirstLineStarting(run.Lines, "error "), "") << Joined(run.Lines);
        if (!errorBoxAllowed) {
            EXPECT_EQ(FirstLineStarting(run.Lines, "msgbox source=dialog kind=E"), "") << Joined(run.Lines);
        }
        Int64 total = 0;
        for (const auto& [member, count] : calls.ByMember)
            total += count;
        EXPECT_EQ(total, calls.Total);
        return calls.ByMember;
    }
};

// The open: connect, the header and range packets, the colour packet, the screen format, and the saved query
// schemes once (the query dialog and the tool bar's menu of schemes share that load). The server's settings, the
// header count (the whole result was in its packet) and the server's SQL type came with the answers before.
const TCalls kOpen = {{"AS_GETRECORDS", 4}, {"CONNECT", 1}, {"GETFORMAT", 1}, {"LOADTABLE", 1}};

} // namespace

TEST_F(ServerCallCount, OpeningTheWindowAsksForEachThingOnce)
{
    EXPECT_EQ(CallsOf("", "open"), kOpen) << Listed(CallsOf("", "open-again"));
}

TEST_F(ServerCallCount, EachActionMakesItsOwnCallsOnly)
{
    struct TCase {
        const char* Name;
        const char* Script;
        Int64 Calls; // beyond the open's
    };
    const TCase cases[] = {
        // The records are all there: moving needs no call.
        {"last", "click btnLast\n", 0},
        {"browse", "focus pgHead\nkey Ctrl+Tab\nfocus gdHead\n", 0},
        // The open of the colour rows and of the header, each carrying its condition (the header count comes with
        // the header's packet).
        {"query", "in-dialog click BBOK\nclick btnQuery\n", 2},
        // Edit: the base-data limit of the record, the numbering setting, the save, the number of the saved one.
        {"edit", "click btnEdit\nkey Ctrl+Down\ncell gdBody1 1 ML005\ntype checked\nclick btnOK\n", 4},
        // A second save of the same window does not tell the server the numbering setting again.
        {"edit-twice",
         "click btnEdit\nkey Ctrl+Down\ncell gdBody1 1 ML005\ntype once\nclick btnOK\n"
         "click btnEdit\nkey Ctrl+Down\ncell gdBody1 1 ML005\ntype twice\nclick btnOK\n",
         7},
        // Add: the server's date, the empty opens of the colour rows and of the header; the save (the numbering
        // setting, the apply; the number of the saved one comes with the apply's answer); the next new level as
        // the first.
        {"add", "click btnAdd\nfocus cboMK001\nkey Home\nkey Shift+End\ntype Z1\nkey Tab\ntype remark\nclick btnOK\n"
                "click btnCancel\n",
         8},
        {"delete", "click btnLast\nanswer OK\nclick btnDelete\n", 1},
        // Find searches the rows the grid has (and says when none matches).
        {"find",
         "focus pgHead\nkey Ctrl+Tab\nfocus gdHead\nin-dialog focus cbbText\nin-dialog type Y2\n"
         "in-dialog click btnNext\nin-dialog click btnClose\nclick mnSearch\n",
         0},
    };
    Int64 open = 0;
    for (const auto& [member, count] : kOpen)
        open += count;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TCalls calls = CallsOf(c.Script, c.Name, std::string(c.Name) == "find");
        Int64 total = 0;
        for (const auto& [member, count] : calls)
            total += count;
        EXPECT_EQ(total - open, c.Calls) << Listed(calls);
        // A condition travels with its open, and the demo levels' count with their packet.
        EXPECT_EQ(calls.count("AS_DATAREQUEST"), 0u) << Listed(calls);
        EXPECT_EQ(calls.count("GETRECCOUNT"), 0u) << Listed(calls);
        if (std::string(c.Name) == "edit-twice") {
            EXPECT_EQ(calls.at("SETISSEQ"), 1) << Listed(calls);
            EXPECT_EQ(calls.at("AS_APPLYUPDATES"), 2) << Listed(calls);
        }
    }
}
