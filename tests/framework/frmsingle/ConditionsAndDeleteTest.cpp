// The saved-condition menu and the attachments of a deleted record.
#include "SingleFormWorld.h"

#include "platform/ui/Menus.h"

TEST_F(SingleForm, SavedConditionsBecomeMenuItemsAndTheQueryButtonDropsThemDown)
{
    Form().BuildConditionMenu();
    EXPECT_EQ(Form().mnCondition->Items()->Count(), 0);
    EXPECT_EQ(Form().btnQuery->Style(), tbsButton);
    Form().SavedNames = {"level Y2", "all"};
    Form().BuildConditionMenu();
    ASSERT_EQ(Form().mnCondition->Items()->Count(), 2);
    EXPECT_EQ(Form().mnCondition->Items()->Items(0)->Name(), "mnu0");
    EXPECT_EQ(Form().mnCondition->Items()->Items(1)->Caption(), "all");
    EXPECT_EQ(Form().btnQuery->Style(), tbsDropDown);
    Form().SavedNames.clear();
    Form().BuildConditionMenu();
    EXPECT_EQ(Form().mnCondition->Items()->Count(), 0);
}

TEST_F(SingleForm, ASavedConditionRunsItsSchemeAndAMissingOneDoesNothing)
{
    TQueryStandIn query;
    Form().SetQBEForm(&query, false);
    query.Where = "MK001='Y2'";
    Form().SavedNames = {"level Y2"};
    Form().BuildConditionMenu();
    TMenuItem* item = Form().mnCondition->Items()->Items(0);
    Form().SavedNames.clear(); // deleted meanwhile
    const AnsiString before = Form().LastWhere;
    item->Click();
    EXPECT_EQ(Form().LastWhere, before);
    EXPECT_NE(Form().pgHead->ActivePage(), Form().tbsBrowse);
    Form().SavedNames = {"level Y2"};
    item->Click();
    ASSERT_TRUE(Main()->Active());
    EXPECT_EQ(Main()->RecordCount(), 1);
    EXPECT_EQ(Form().pgHead->ActivePage(), Form().tbsBrowse);
    Form().SetQBEForm(nullptr, false);
}

TEST_F(SingleForm, AttachmentsGoOnlyWithADeleteTheServerApplied)
{
    Form().AttachmentsEnabled = true;
    Form().Dm()->KeyFields = "MK001";
    OpenAll();
    // Someone else deletes Y1 first: the form's delete of its stale copy is refused.
    {
        Owned<TClientDataSet> other(TClientDataSet::Create(nullptr));
        other->SetRemoteServer(Form().Dm()->MIDAS);
        other->SetProviderName("pvdMain");
        other->Open();
        ASSERT_TRUE(other->Locate("MK001", Variant("Y1"), {}));
        other->Delete();
        ASSERT_EQ(other->ApplyUpdates(0), 0);
    }
    EXPECT_FALSE(Form().Delete(false));
    EXPECT_TRUE(Form().Removed.empty());
    ASSERT_TRUE(Main()->Locate("MK001", Variant("Y2"), {}));
    EXPECT_TRUE(Form().Delete(false));
    EXPECT_EQ(Form().Removed, std::vector<AnsiString>{"Y2"});
    EXPECT_EQ(ServerCount("Y2"), 0);
}
