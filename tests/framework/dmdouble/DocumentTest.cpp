// A document's header and lines through the master-detail data module, over the application server in this
// process: new lines, header keys at save time, title sorts, status-bar counts and base-data rights.
#include "DoubleWorld.h"

#include "platform/com/AutoObject.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileUtils.h"

namespace {

// The application server as the rights check sees it: "GetBaseLimitedRecs" answers what the test sets.
class TLimitServer : public TAutoObject {
public:
    Variant Answer;
    // The level of each call in order, by which a test sees which parts of a document were asked
    // about.
    std::vector<AnsiString> Levels;

    // Condition and count are ignored: the answer depends on the test alone, whatever lines the
    // document has.
    Variant GetBaseLimitedRecs(const Variant& level, const Variant&, const Variant&)
    {
        Levels.push_back(level.AsString());
        return Answer;
    }

protected:
    const TDispatchTable& DispatchTable() const override
    {
        static const TDispatchTable table = TDispatchTableOf<TLimitServer>(&TAutoObject::DispatchTable())
                                                .Method("GetBaseLimitedRecs", &TLimitServer::GetBaseLimitedRecs);
        return table;
    }
};

using Texts = std::vector<AnsiString>;

} // namespace

// The lines are a dataset nested in the header's qryBody field, so moving to Y2 changes the lines
// without another request. BodyClone is a second cursor over the same lines, which can be moved
// without disturbing the one the user sees.
TEST_F(DoubleModuleTest, OpeningNestsTheLinesAndClonesTheirCursor)
{
    Connect();
    EXPECT_EQ(dm->DetailKeyFields, "ML001,ML002,ML003");
    EXPECT_EQ(dm->BodySeqField, "ML003");
    ASSERT_TRUE(FindLevel("Y2"));
    EXPECT_EQ(Column("ML001"), (Texts{"Y2", "Y2", "Y2"}));
    ASSERT_TRUE(dm->BodyClone->Active());
    EXPECT_EQ(dm->BodyClone->RecordCount(), 3);
    EXPECT_EQ(dm->cdsBody1->DataSetField(), Head("qryBody"));
    // The form's state is set before Append, because the module's events consult the owner while
    // the new header is being created.
    Owner().State = esInsert;
    dm->cdsMain->Append(); // the clone follows the header: a new one has no lines
    EXPECT_EQ(dm->BodyClone->RecordCount(), 0);
    dm->cdsMain->Cancel();
}

TEST_F(DoubleModuleTest, NewDocumentLinesCarryPlaceholderKeysUntilTheSaveCopiesTheHeaderKeys)
{
    Connect();
    // Without automatic numbering the lines keep the ML003 values that AddLine gives them, here
    // 10, 20 and 30.
    dm->SetBodyAutoSeq(false);
    AddHeader("X1");
    AddLine(1, 10);
    AddLine(11, 20);
    AddLine(21, 30);
    // The header is not posted yet and its key may still change, so the lines carry "~~" in place
    // of it.
    EXPECT_EQ(Column("ML001"), (Texts{"~~", "~~", "~~"}));

    // Must come before the header's post and the save, or the lines would go to the server with
    // their placeholders.
    dm->UpdateDetailKeys();
    EXPECT_EQ(Column("ML001"), (Texts{"X1", "X1", "X1"}));
    // The walk over the lines must leave no trace: the index is as before, and both event handlers
    // are connected again. Later edits of lines depend on them.
    EXPECT_EQ(dm->cdsBody1->IndexFieldNames(), "");
    EXPECT_TRUE(dm->cdsBody1->BeforePost == Method(dm, &TdmDouble::cdsBody1BeforePost));
    EXPECT_TRUE(dm->dsBody1->OnDataChange == Method(dm, &TdmDouble::dsBody1DataChange));

    dm->cdsMain->Post();
    ASSERT_TRUE(dm->ApplyDataSet(dm->cdsMain));
    // Closed and opened again, so that the checks below read what the server stored and not what
    // is still in memory.
    dm->cdsMain->Close();
    ASSERT_TRUE(dm->OpenDataSets());
    ASSERT_TRUE(FindLevel("X1"));
    EXPECT_EQ(Column("ML001"), (Texts{"X1", "X1", "X1"}));
    EXPECT_EQ(Column("ML003"), (Texts{"10", "20", "30"}));
}

TEST_F(DoubleModuleTest, ALineThatCannotTakeTheHeaderKeysAbortsTheSave)
{
    Connect();
    dm->SetBodyAutoSeq(false);
    AddHeader("X2");
    AddLine(1, 10);
    AddLine(11, 20);
    AddLine(21, 30);
    // An order of its own makes the restored index visible. It also fixes the walk: 10, 20, 30.
    dm->cdsBody1->SetIndexFieldNames("ML003");
    Integer writes = 0;
    // Fails on the second key written, in the middle of the walk, so that one line is already done
    // and one not yet reached.
    Body("ML001")->OnValidate = [&writes](TField*) {
        if (++writes == 2)
            throw Exception("line locked");
    };

    try {
        dm->UpdateDetailKeys();
        FAIL() << "a line kept its placeholder keys and the save went on";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message().find("line locked"), AnsiString::npos) << e.Message();
    }
    EXPECT_EQ(writes, 2); // the failing line is not tried again, the walk ends
    EXPECT_EQ(dm->cdsBody1->State(), dsBrowse);
    // The header stays in insert state, so the document is still open and has not been posted.
    EXPECT_EQ(dm->cdsMain->State(), dsInsert);
    // The same clean-up as after a successful walk: index, handler and screen updates are restored
    // although an exception passed through.
    EXPECT_EQ(dm->cdsBody1->IndexFieldNames(), "ML003");
    EXPECT_TRUE(dm->cdsBody1->BeforePost == Method(dm, &TdmDouble::cdsBody1BeforePost));
    EXPECT_FALSE(dm->cdsBody1->ControlsDisabled());
    // There is no roll-back: the first line keeps X2, the failing one and the one after it their
    // placeholders.
    EXPECT_EQ(Column("ML001"), (Texts{"X2", "~~", "~~"}));
}

// The new line is dropped without an exception reaching the caller: Append returns, the dataset is
// back in browse state with its three lines, and the header was not put into edit state.
TEST_F(DoubleModuleTest, ANewLineWhileTheHeaderIsOnlyBrowsedIsCancelled)
{
    Connect();
    ASSERT_TRUE(FindLevel("Y1"));
    dm->cdsBody1->Append();
    EXPECT_EQ(dm->cdsBody1->State(), dsBrowse);
    EXPECT_EQ(dm->cdsBody1->RecordCount(), 3);
    EXPECT_EQ(dm->cdsMain->State(), dsBrowse);
}

TEST_F(DoubleModuleTest, ANewLineOfAnEditedDocumentIsNumberedAndFilled)
{
    Connect();
    ASSERT_TRUE(FindLevel("Y1"));
    Owner().State = esEdit;
    // ML005 is in this list and in the header map below, and ML004 is also a formula's target. The
    // overlaps show which source wins.
    Owner().CopyFields = "ML004,ML005";
    // The expression comes first and the field that takes the result last. The counter's answer on
    // the next line stands in for the calculation.
    Owner().UDFFormulas = {{"[ML002]*2", {}, "ML004"}};
    Host->Counter->Answers["QueryUDFData"] = VarArrayOf({VarArrayOf({Variant("from formula")})});
    dm->HeaderDetailMap = "MK002->ML005";
    dm->cdsMain->Edit();
    // Called after the header's edit and before the new line, so the clone shows this document's
    // lines when the last one is read for copying and numbering.
    dm->SyncBodyClone();
    dm->cdsBody1->Append();
    EXPECT_EQ(Body("ML001")->AsString(), "Y1");
    EXPECT_EQ(Body("ML003")->AsFloat(), 100000000.0); // the last key numbered after the largest end
    EXPECT_EQ(Body("ML005")->AsString(), "化学及一般药"); // mapped from the header, not copied from the line
    EXPECT_EQ(Body("COMPANY")->AsString(), DemoCompanyID);
    EXPECT_EQ(Owner().GridDefaults, 1);
    EXPECT_EQ(Owner().UDFAsked, "YRUK27/Z01D/ALL");
    EXPECT_EQ(Body("ML004")->AsString(), "from formula"); // after the copy from the last line
    dm->cdsBody1->Cancel();

    // Without a formula the value copied from the last line remains in ML004, which proves that
    // the copy took place in the first round as well.
    Owner().UDFFormulas.clear();
    dm->cdsBody1->Append();
    EXPECT_EQ(Body("ML004")->AsString(), "SQRT([N] ) / 2 + 1"); // copied from the last line
    dm->cdsBody1->Cancel();

    // Switching the numbering off also clears BodySeqField, the name of the field to number.
    dm->SetBodyAutoSeq(false);
    EXPECT_EQ(dm->BodySeqField, "");
    dm->cdsBody1->Append();
    EXPECT_EQ(Body("ML003")->AsFloat(), 0.0); // no number, only the null default
    dm->cdsBody1->Cancel();
}

// Editing a line leaves the header alone; its post is what puts the header into edit state. A
// changed line thereby makes the whole document a changed one, and the header's post then runs the
// body formulas once.
TEST_F(DoubleModuleTest, LinePostsEditTheHeaderAndHeaderPostsRunTheBodyFormulas)
{
    Connect();
    ASSERT_TRUE(FindLevel("Y1"));
    Owner().State = esEdit;
    dm->cdsBody1->Edit();
    Body("ML005")->SetAsString("changed");
    EXPECT_EQ(dm->cdsMain->State(), dsBrowse);
    dm->cdsBody1->Post();
    EXPECT_EQ(dm->cdsMain->State(), dsEdit);
    dm->cdsMain->Post();
    EXPECT_EQ(Owner().FormulaRuns, 1);
}

TEST_F(DoubleModuleTest, ARefusedLineIsRequiredCheckedBeforeItsPost)
{
    Connect();
    ASSERT_TRUE(FindLevel("Y1"));
    Owner().State = esEdit;
    Owner().Required = false;
    dm->cdsBody1->Edit();
    Body("ML005")->SetAsString("changed");
    // The refusal comes before the line is stored. The dataset stays in edit state, so the user
    // can complete the line and post again.
    EXPECT_THROW(dm->cdsBody1->Post(), EAbort);
    EXPECT_EQ(dm->cdsBody1->State(), dsEdit);
    dm->cdsBody1->Cancel();
}

TEST_F(DoubleModuleTest, ATitleClickSortsAscendingDescendingAscending)
{
    Connect();
    ASSERT_TRUE(FindLevel("Y1"));
    // The order is that of numbers: as text, 301 would come before 4.
    const Texts up{"1", "4", "301"};
    const Texts down{"301", "4", "1"};
    // The same field three times: the first click sorts up, the second turns the order round, the
    // third turns it back.
    for (const Texts* expected : {&up, &down, &up}) {
        dm->SortBodyByField("ML002");
        EXPECT_EQ(Column("ML002"), *expected);
    }
    EXPECT_EQ(dm->BodySortField, Body("ML002"));

    Owner().State = esEdit; // no new order while a document is edited
    // A click that took effect would turn the order to descending, so an unchanged ascending
    // column shows that it was ignored.
    dm->SortBodyByField("ML002");
    EXPECT_EQ(Column("ML002"), up);

    Owner().State = esBrowse;
    dm->DefaultBodyIndexFields = "ML003";
    // An empty name takes the sort away and returns to the default index instead of sorting by a
    // field.
    dm->SortBodyByField("");
    EXPECT_EQ(dm->BodySortField, nullptr);
    EXPECT_EQ(dm->cdsBody1->IndexFieldNames(), "ML003");

    // The form can switch sorting off altogether; the click then leaves no sort field behind.
    Owner().BodySort = false;
    dm->SortBodyByField("ML002");
    EXPECT_EQ(dm->BodySortField, nullptr);
}

TEST_F(DoubleModuleTest, ATitleClickOnACalculatedColumnChangesNothing)
{
    // The argument adds the calculated column CALC. Its values are not stored, so it cannot serve
    // as an index field.
    Connect(true);
    ASSERT_TRUE(FindLevel("Y1"));
    dm->SortBodyByField("ML002");
    dm->SortBodyByField("CALC");
    // The refused click keeps the earlier sort instead of clearing it.
    EXPECT_EQ(dm->BodySortField, Body("ML002"));
    EXPECT_EQ(dm->cdsBody1->IndexFieldNames(), "ML002");
}

// The line keys are ML001, ML002 and ML003, and ML001 is the header's. Without a setting the order
// is therefore ML002, the first key after it. A setting is taken as written after
// "IndexFieldNames=".
TEST_F(DoubleModuleTest, RestoringTheLineOrderUsesTheDesignOrderOrTheKeyAfterTheHeaderKeys)
{
    Connect();
    const struct {
        const char* Setting;
        const char* IndexFieldNames;
    } cases[] = {
        {"", "ML002"},
        {"IndexFieldNames=ML003;ML002", "ML003;ML002"},
    };
    for (const auto& c : cases) {
        dm->BodyIndexSetting = c.Setting;
        // Another order is set first, so that restoring has something to undo.
        dm->SortBodyByField("ML003");
        EXPECT_TRUE(dm->RestoreBodyIndex());
        EXPECT_EQ(dm->cdsBody1->IndexFieldNames(), c.IndexFieldNames) << c.Setting;
        EXPECT_EQ(dm->cdsBody1->IndexName(), "");
        EXPECT_EQ(dm->BodySortField, nullptr);
    }
}

TEST_F(DoubleModuleTest, TheStatusBarCountsHeadersOnTheBrowsePageAndLinesElsewhere)
{
    Connect();
    ASSERT_TRUE(FindLevel("Y1"));
    Owner().State = esEdit;
    dm->cdsMain->Edit();
    AddLine(400, 500);
    AddLine(600, 700);
    // AddLine leaves the cursor on the new line. Moving to 1 and then to 2 makes sure that a
    // scroll takes place and refreshes the panels. The total of 5 is the three stored lines and
    // the two added.
    dm->cdsBody1->SetRecNo(1);
    dm->cdsBody1->SetRecNo(2);
    EXPECT_EQ(Owner().Panels[2], "单身笔数");
    EXPECT_EQ(Owner().Panels[3], "2/5");
    dm->cdsMain->Cancel();
    Owner().State = esBrowse;

    Owner().BrowsePage = true;
    // Emptied, so that any write to the bar by the line scroll would be noticed.
    Owner().Panels.clear();
    dm->cdsBody1->SetRecNo(2); // a line scroll on the browse page leaves the bar alone
    EXPECT_TRUE(Owner().Panels.empty());
    // Two moves, so at least one is a real change of record whatever the position was. The bar
    // then counts the two headers.
    dm->cdsMain->First();
    dm->cdsMain->Last();
    EXPECT_EQ(Owner().Panels[2], "单头笔数");
    EXPECT_EQ(Owner().Panels[3], "2/2");

    Owner().BrowsePage = false;
    Owner().State = esInsert;
    dm->cdsMain->Append(); // a new header has no lines yet
    EXPECT_EQ(Owner().Panels[2], "单身笔数");
    EXPECT_EQ(Owner().Panels[3], "0/0");
    dm->cdsMain->Cancel();
}

TEST_F(DoubleModuleTest, ModifyRightsWithoutSubDetailsCheckHeaderAndLinesOnly)
{
    Connect();
    ASSERT_TRUE(FindLevel("Y1"));
    ASSERT_EQ(B().ServerSettings()->Values("F11_KEY"), "");
    // Asked of the real server, before AppServer is replaced by the scripted one.
    EXPECT_TRUE(dm->CheckModifyRights()); // the server permits everything

    auto* server = new TLimitServer;
    dm->AppServer = Variant(DispatchPtr(server));
    // Only this message gets a text. E/200572 has none, so the first case finds its bare code at
    // the start of what is shown.
    Host->Messages["E/200573"] = "denied:%s";
    const struct {
        Variant Answer;
        const char* Text;
    } cases[] = {
        {VarArrayOf({Variant(0), Variant(AnsiString())}), "E/200572"},
        {VarArrayOf({Variant(1), VarArrayOf({Variant("Y1||1")})}), "denied:\r\n\r\n"},
    };
    for (const auto& c : cases) {
        server->Answer = c.Answer;
        server->Levels.clear();
        // Taken before the check, so each case can require exactly one further message.
        const size_t shown = Script().Shown().size();
        EXPECT_FALSE(dm->CheckModifyRights()) << c.Text;
        EXPECT_EQ(server->Levels, (Texts{"D11_"}));
        ASSERT_EQ(Script().Shown().size(), shown + 1);
        EXPECT_TRUE(Script().Shown().back().Text.starts_with(c.Text)) << Script().Shown().back().Text;
    }

    // A sub-detail key alone is not enough: without the dataset, the server is still asked about
    // D11_ and nothing else.
    B().ServerSettings()->SetValues("F11_KEY", "YRUMX.MX001"); // no sub-detail dataset: nothing more to check
    server->Answer = VarArrayOf({Variant(-1), Variant(AnsiString())});
    server->Levels.clear();
    EXPECT_TRUE(dm->CheckModifyRights());
    EXPECT_EQ(server->Levels, (Texts{"D11_"}));
}

TEST_F(DoubleModuleTest, ARefusedLineIsShownAndLogged)
{
    Connect();
    // After the message and the context come the error code and the previous error, 7, which the
    // log is searched for below.
    EReconcileError error("duplicate range", "YRUML insert", 19, 7);
    // Still raSkip after the call: showing and logging the error does not change what happens to
    // the line.
    TReconcileAction action = raSkip;
    dm->cdsBody1ReconcileError(dm->cdsBody1, &error, ukInsert, action);
    EXPECT_EQ(action, raSkip);
    ASSERT_FALSE(Script().Shown().empty());
    EXPECT_EQ(Script().Shown().back().Caption, "保存错误");
    // The user sees the message alone; the context and the previous error go to the log.
    EXPECT_EQ(Script().Shown().back().Text, "duplicate range");
    EXPECT_EQ(Script().Shown().back().Icon, TShownIcon::Error);
    // The log's name uses 保存失败, which differs from the caption 保存错误 of the message shown.
    const AnsiString log =
        LoadFileToString(ClientFolder() + "Log\\Alert_保存失败_" + FormatDateTime("yyyymmdd", Now()) + ".log");
    EXPECT_NE(log.find("Context :YRUML insert"), AnsiString::npos) << log;
    EXPECT_NE(log.find("PreviousError :7"), AnsiString::npos) << log;
}
