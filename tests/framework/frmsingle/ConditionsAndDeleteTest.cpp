// The saved-condition menu over the server's scheme store, the row limit of queries and the attachments of a
// deleted record.
#include "SingleFormWorld.h"

#include "framework/host/ServerInterface.h"
#include "platform/com/ComObj.h"
#include "platform/ui/Menus.h"

#include <algorithm>

namespace {

// The user's saved query schemes of the program, kept by the application server.
class SavedConditions : public SingleForm {
protected:
    void SaveScheme(const char* Name, const char* Text)
    {
        // The server answers with an error text; an empty one means that the scheme was stored.
        const AnsiString error = VarToStr(OleCall(
            Form().Dm()->AppServer, ServerMember::InsertConTable,
            {VarArrayOf({Name, "VK", "20261217", LevelProgramID, Text, "0", "Y"})}));
        ASSERT_EQ(error, "");
    }

    void DeleteScheme(const char* Name)
    {
        // Name, user and program are enough to find the scheme. As with the insert, an empty
        // answer means success.
        ASSERT_EQ(VarToStr(OleCall(Form().Dm()->AppServer, ServerMember::DeleteConTable,
                                   {VarArrayOf({Name, "VK", LevelProgramID})})),
                  "");
    }

    // The scheme store as the form last read it, read again without rebuilding the menu.
    void ReopenStore()
    {
        // Closing and opening fetches the schemes anew. The menu keeps its items, so an item can
        // outlive its scheme, which is the situation the missing-scheme test needs.
        Form().Dm()->cdsSaveCondition->Close();
        Form().Dm()->cdsSaveCondition->Open();
    }

    std::vector<AnsiString> MenuCaptions()
    {
        std::vector<AnsiString> captions;
        for (Integer i = 0; i < Form().mnCondition->Items()->Count(); ++i)
            captions.push_back(Form().mnCondition->Items()->Items(i)->Caption());
        // Sorted so that the comparison does not depend on the order in which the server returns
        // the schemes; "all" then comes before the Chinese name.
        std::sort(captions.begin(), captions.end());
        return captions;
    }
};

} // namespace

TEST_F(SavedConditions, TheServersSchemesBecomeMenuItemsAndTheQueryButtonDropsThemDown)
{
    // With no schemes stored the menu is empty and the query button stays a plain one.
    Form().BuildConditionMenu();
    EXPECT_EQ(Form().mnCondition->Items()->Count(), 0);
    EXPECT_EQ(Form().btnQuery->Style(), tbsButton);

    SaveScheme("二级水准", "MK001='Y2'");
    SaveScheme("all", "1=1");
    Form().BuildConditionMenu();
    EXPECT_EQ(MenuCaptions(), (std::vector<AnsiString>{"all", "二级水准"}));
    // Items are named by their position from 0, not by the scheme, so captions that would not do
    // as component names cause no trouble.
    EXPECT_EQ(Form().mnCondition->Items()->Items(0)->Name(), "mnu0");
    EXPECT_EQ(Form().mnCondition->Items()->Items(1)->Name(), "mnu1");
    EXPECT_EQ(Form().btnQuery->Style(), tbsDropDown);
    EXPECT_EQ(Form().btnQuery->DropdownMenu(), Form().mnCondition);

    DeleteScheme("all");
    DeleteScheme("二级水准");
    // Building again replaces the earlier items instead of adding to them, and with none left the
    // button goes back to its plain style.
    Form().BuildConditionMenu();
    EXPECT_EQ(Form().mnCondition->Items()->Count(), 0);
    EXPECT_EQ(Form().btnQuery->Style(), tbsButton);
}

TEST_F(SavedConditions, ASavedConditionRunsItsSchemeAndAMissingOneDoesNothing)
{
    OpenAll();
    TQueryStandIn query;
    Form().SetQBEForm(&query, false);
    query.Where = "MK001='Y2'";
    SaveScheme("二级水准", "MK001='Y2'");
    Form().BuildConditionMenu();
    ASSERT_EQ(Form().mnCondition->Items()->Count(), 1);
    // The pointer is used again after the store has changed. It stays valid because nothing below
    // rebuilds the menu.
    TMenuItem* item = Form().mnCondition->Items()->Items(0);

    DeleteScheme("二级水准"); // by another window of the user
    ReopenStore();
    // The scheme is looked up in the store at the click, not kept from when the menu was built.
    // With it gone, nothing is loaded, both records stay and the page does not change.
    item->Click();
    EXPECT_TRUE(query.Loaded.empty());
    EXPECT_EQ(Main()->RecordCount(), 2);
    EXPECT_NE(Form().pgHead->ActivePage(), Form().tbsBrowse);

    SaveScheme("二级水准", "MK001='Y2'");
    ReopenStore();
    // The very same item works again once its scheme is back. The condition reaches the query
    // form, the data is reopened with the one matching record, and the form turns to the browse
    // page.
    item->Click();
    EXPECT_EQ(query.Loaded, std::vector<AnsiString>{"0:MK001='Y2'"});
    ASSERT_TRUE(Main()->Active());
    EXPECT_EQ(Main()->RecordCount(), 1);
    EXPECT_EQ(Form().pgHead->ActivePage(), Form().tbsBrowse);
    Form().SetQBEForm(nullptr, false);
}

TEST_F(SingleForm, TheServerLimitsTheRowsOfAQueryOnlyForSqlKindZero)
{
    TQueryStandIn query;
    Form().SetQBEForm(&query, false);
    struct TCase {
        Byte SQLType;
        const char* Limit;
        // The table holds two records. A limit of 1 leaves both under SQL type 1 but only one
        // under type 0, and an empty limit under type 0 means no limit.
        Integer Rows;
    } const cases[] = {{1, "1", 2}, {0, "1", 1}, {0, "", 2}};
    for (const TCase& c : cases) {
        Form().SQLType = c.SQLType;
        Form().Brokers->SetSysInfoValue("SYS151", c.Limit);
        EXPECT_TRUE(Form().Query());
        ASSERT_TRUE(Main()->Active());
        EXPECT_EQ(Main()->RecordCount(), c.Rows) << int(c.SQLType) << " limit " << c.Limit;
    }
    Form().SetQBEForm(nullptr, false);
}

TEST_F(SingleForm, AttachmentsGoOnlyWithADeleteTheServerApplied)
{
    Form().AttachmentsEnabled = true;
    Form().Dm()->KeyFields = "MK001";
    OpenAll();
    // Someone else deletes Y1 first: the form's delete of its stale copy is refused.
    {
        // A second dataset on the same provider deletes Y1 on the server, while the form's own
        // dataset still holds the record.
        Owned<TClientDataSet> other(TClientDataSet::Create(nullptr));
        other->SetRemoteServer(Form().Dm()->MIDAS);
        other->SetProviderName("pvdMain");
        other->Open();
        ASSERT_TRUE(other->Locate("MK001", Variant("Y1"), {}));
        other->Delete();
        // ApplyUpdates returns the number of errors; 0 confirms that Y1 is really gone before the
        // form tries.
        ASSERT_EQ(other->ApplyUpdates(0), 0);
    }
    EXPECT_FALSE(Form().Delete(false));
    // Nothing is recorded as removed, so the attachments are touched only after the server has
    // accepted the delete, not when the user asks for it.
    EXPECT_TRUE(Form().Removed.empty());
    ASSERT_TRUE(Main()->Locate("MK001", Variant("Y2"), {}));
    EXPECT_TRUE(Form().Delete(false));
    // The key of the deleted record is what names its attachments.
    EXPECT_EQ(Form().Removed, std::vector<AnsiString>{"Y2"});
    EXPECT_EQ(ServerCount("Y2"), 0);
}
