// The detail page of the query dialog on a document form: a condition on the detail lines keeps the headers
// that have such lines.
#include "../frmdouble/DoubleFormWorld.h"

#include "framework/query/VkQBE.h"
#include "controls/BtChkBox.h"
#include "platform/ui/StdCtrls.h"

PUBLISHED(TdmLevelsDouble, TdmDouble)
{
}

PUBLISHED(TfrmLevelsDouble, TfrmDouble)
{
}

TEST_F(DoubleForm, TheDetailConditionKeepsOnlyHeadersWithMatchingLines)
{
    auto* qbe = dynamic_cast<TQBEForm*>(Form().QBEForm);
    ASSERT_NE(qbe, nullptr);
    EXPECT_TRUE(qbe->HasDetail);
    EXPECT_EQ(qbe->DetailTable, Form().Brokers->ServerSettings()->Values("D11_TABLE"));
    Form().CompanyDatabase = Form().Brokers->Database; // as the start-up sets it
    AddLevel("X1", {{1, 99999}});
    OpenAll();
    ASSERT_EQ(Main()->RecordCount(), 3);

    qbe->SetActivePageIndex(QBEAdvancedPage);
    qbe->chkBody->SetChecked(true);
    qbe->Memo2->Lines()->SetText("(" + qbe->DetailTable + ".ML003 = 99999)");
    AnsiString condition, order;
    qbe->BuildCondition(condition, order);
    EXPECT_NE(condition.find(" select count(*) FROM "), AnsiString::npos) << condition;
    ASSERT_TRUE(Form().OpenMain(Main(), condition, "MK001")) << condition << "\n" << Script().LastText();
    ASSERT_EQ(Main()->RecordCount(), 1);
    EXPECT_EQ(Main()->FieldByName("MK001")->AsString(), "X1");

    // With the detail box off the detail page's text is not used.
    qbe->chkBody->SetChecked(false);
    qbe->BuildCondition(condition, order);
    EXPECT_EQ(Trim(condition), "");
}
