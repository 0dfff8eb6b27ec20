// Locking by the confirm state, the closing date, print requests and the refresh conditions.
#include "DoubleFormWorld.h"

#include "foundation/UserDefINI.h"
#include "foundation/libStrs.h"
#include "framework/forms/DoubleImages.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Picture.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Menus.h"

// Each state is written into the remark by a plain edit and save, and only then is the remark
// named as the confirm column. The lock is thus read from the stored record: Y, U and V lock it, N
// and an empty state do not.
TEST_F(DoubleForm, AConfirmedNotGoodOrVoidedDocumentIsNeitherEditedNorDeleted)
{
    struct Case {
        const char* State;
        bool Locked;
    };
    const Case cases[] = {{"Y", true}, {"U", true}, {"V", true}, {"N", false}, {"", false}};
    OpenAll();
    for (const Case& c : cases) {
        // The column named in the previous pass would still lock the document: after "Y" the Edit
        // below would return false and the next state could not be written.
        Form().ConfirmFieldName.clear();
        Locate("Y1");
        ASSERT_TRUE(Form().Edit());
        Main()->FieldByName("MK002")->SetAsString(c.State);
        ASSERT_TRUE(Form().Save());
        Locate("Y1");
        Form().ConfirmFieldName = "MK002"; // the remark stands in for a confirm column
        // Brings the buttons and the stamp in line with the newly named column before they are
        // read.
        Form().RefreshToolbar();
        EXPECT_EQ(Form().IsLocked(), c.Locked) << c.State;
        EXPECT_EQ(Form().btnEdit->Enabled(), !c.Locked) << c.State;
        EXPECT_EQ(Form().miDelete->Enabled(), !c.Locked) << c.State;
        // A stamp picture is present for the locking states and absent for the others.
        EXPECT_EQ(Form().ImgConfirm->Picture()->Graphic() != nullptr, c.Locked) << c.State;
        Script().Clear();
        // The refusal is silent: both calls return false, no message is shown and the form stays
        // in browse state.
        if (c.Locked) {
            EXPECT_FALSE(Form().Edit()) << c.State;
            EXPECT_FALSE(Form().Delete(false)) << c.State;
            EXPECT_TRUE(Script().Shown().empty()) << c.State;
            EXPECT_EQ(Form().State, esBrowse);
        }
    }
    EXPECT_EQ(ServerLines("Y1").size(), 3u);
}

TEST_F(DoubleForm, TheClosingDateRefusesEditingAndDeletingOlderDocuments)
{
    OpenAll();
    Locate("Y1");
    Form().DateField = Main()->FieldByName("CREATE_DATE");
    // Only the first eight characters, year, month and day, are turned into a date. The check
    // below makes sure there is a real date to set the closing dates around.
    const TDateTime created = YYYYMMDDToDate(Main()->FieldByName("CREATE_DATE")->AsString().substr(0, 8));
    ASSERT_GT(created, 0);
    Form().ClosingCheckEnabled = true;
    struct Case {
        TDateTime Closing;
        bool Allowed;
    };
    // A document is open only if it is dated after the closing date. With a document of day 100,
    // closing dates 100 and 101 refuse it and 99 lets it through, so the closing day itself counts
    // as closed.
    const Case cases[] = {{created, false}, {created + 1, false}, {created - 1, true}};
    for (const Case& c : cases) {
        Script().Clear();
        Form().ClosingDate = c.Closing;
        if (c.Allowed) {
            EXPECT_TRUE(Form().Edit());
            Form().Cancel(false);
            continue;
        }
        // Unlike the confirm lock, which returns false without a word, the closing date shows a
        // message and raises EAbort.
        EXPECT_THROW(Form().Edit(), EAbort);
        EXPECT_TRUE(Showed("E/000009"));
        // Drops the message of the refused edit, so that the next check can be met only by the one
        // from Delete.
        Script().Clear();
        EXPECT_THROW(Form().Delete(false), EAbort);
        EXPECT_TRUE(Showed("E/000009"));
        EXPECT_EQ(Form().State, esBrowse);
    }
    Form().ClosingCheckEnabled = false;
    EXPECT_EQ(ServerLines("Y1").size(), 3u);
}

TEST_F(DoubleForm, PrintRequestCarriesTheUserCompanyProgramAndKeys)
{
    OpenAll();
    Locate("Y2");
    Form().PrintProgramID = "YRUR27";
    Variant target;
    Variant params;
    ASSERT_TRUE(Form().BuildPrintParams(target, params));
    EXPECT_EQ(VarToStr(target.Get({0})), "VK");
    EXPECT_EQ(VarToStr(target.Get({2})), "YRUR27");
    // The first element is a Boolean and the key values follow from index 1. The document has one
    // key value, so the last index is 1.
    EXPECT_EQ(VarArrayHighBound(params, 1), 1);
    EXPECT_FALSE(params.Get({0}).AsBoolean());
    EXPECT_EQ(VarToStr(params.Get({1})), "Y2");
}

TEST_F(DoubleForm, PrintHandsTheUsersDefaultFormatOfTheDocumentToThePrintProgram)
{
    OpenAll();
    Form().PrintProgramID = "YRUR27";
    Form().PrintRight = true;
    // The default is stored for program YRUR27 and document Y2 only, which leaves Y1 as the case
    // without a default.
    Owned<TUserDefIni>(TUserDefIni::Create())->SetFormat("YRUR27", "Y2", "简易格式");
    // The host double keeps the options of each call in order, so index 0 belongs to Y2 and index
    // 1 to Y1.
    auto* host = static_cast<THostDouble*>(Form().Brokers->HostObject.AsDispatch().Get());
    for (const char* level : {"Y2", "Y1"}) {
        Locate(level);
        Form().Print();
    }
    ASSERT_EQ(host->ExecWorkOptions.size(), 2u);
    // [6, 0, print parameters, format]; without a default the print program chooses.
    const Variant withFormat = host->ExecWorkOptions[0];
    ASSERT_EQ(VarArrayHighBound(withFormat, 1), 3);
    EXPECT_EQ(VarToStr(withFormat.Get({3})), "简易格式");
    EXPECT_EQ(VarToStr(withFormat.Get({2}).Get({1})), "Y2");
    // Without a default the array ends at index 2: the format element is left out, not passed
    // empty.
    EXPECT_EQ(VarArrayHighBound(host->ExecWorkOptions[1], 1), 2);
}

TEST_F(DoubleForm, RangeRefreshConditionFollowsTheKeyKindsAndTheServersSQLType)
{
    struct Case {
        const char* Keys;
        Byte SQLType;
        const char* Query;
        const char* Expected;
    };
    // The last key field is compared with >= and those before it with =. With MK001,FLAG at Y2 and
    // 1 this gives MK001='Y2' and FLAG>=1, the text quoted and the number bare. SQL type 1 wraps a
    // text column in RPAD when it carries the >=, but not when it is compared with =. The query's
    // own condition follows in brackets; without one the text ends in a blank.
    const Case cases[] = {
        {"MK001", 0, "", "YRUMK.MK001>='Y2' "},
        {"MK001", 1, "", "RPAD(YRUMK.MK001,2,' ')>='Y2' "},
        {"MK001", 0, "A=1 OR B=2", "YRUMK.MK001>='Y2' and (A=1 OR B=2)"},
        {"MK001,FLAG", 0, "", "YRUMK.MK001='Y2' and YRUMK.FLAG>=1 "},
        {"MK001,FLAG", 1, "A=1", "YRUMK.MK001='Y2' and YRUMK.FLAG>=1 and (A=1)"},
    };
    TDoubleQueryStandIn query;
    Form().SetQBEForm(&query, false);
    OpenAll();
    Locate("Y2");
    const AnsiString keys = Dm()->KeyFields;
    for (const Case& c : cases) {
        Dm()->KeyFields = c.Keys;
        Form().SQLType = c.SQLType;
        query.Where = c.Query;
        EXPECT_EQ(Form().RangeCondition(), c.Expected) << c.Keys << " " << int(c.SQLType);
    }
    // The loop has overwritten the key fields of the data module, so the saved ones are put back.
    Dm()->KeyFields = keys;
    Form().SetQBEForm(nullptr, false);
}

TEST_F(DoubleForm, RangeRefreshKeepsToTheRangeWhenTheQueryHasAnOr)
{
    TDoubleQueryStandIn query;
    query.Order = "MK001";
    Form().SetQBEForm(&query, false);
    OpenAll();
    for (const Byte sqlType : {Byte(0), Byte(1)}) {
        Locate("Y2");
        Form().SQLType = sqlType;
        // AND binds tighter than OR. Without brackets around this text, the part after OR would
        // stand alone and bring Y1 back; with them, MK001>='Y2' still holds for the whole and one
        // record remains.
        query.Where = "YRUMK.MK001='Y2' OR YRUMK.MK001='Y1'";
        // Chooses the range condition for the refresh, rather than the one that shows a single
        // document.
        Form().RangeRefresh = true;
        Form().Refresh();
        EXPECT_EQ(Main()->RecordCount(), 1) << Form().LastWhere;
        EXPECT_EQ(Main()->FieldByName("MK001")->AsString(), "Y2") << int(sqlType);
        // Clears the condition and opens everything again, so the second SQL type starts from the
        // full set and not from the one record left here.
        query.Where.clear();
        OpenAll();
    }
    Form().SetQBEForm(nullptr, false);
}

TEST_F(DoubleForm, AfterASaveWithoutConfirmTheFirstRefreshShowsOnlyThatDocumentAndTheNextTheRange)
{
    OpenAll();
    AddLevel("X1", {{1, 2}});
    // The flag decides what the next refresh reads. While it is false, Refresh reads X1 alone and
    // then sets it; the one after that reads from X1 upwards and finds X1, Y1 and Y2.
    EXPECT_FALSE(Form().RangeRefresh);
    Locate("X1");
    Form().Refresh();
    EXPECT_EQ(Main()->RecordCount(), 1);
    EXPECT_TRUE(Form().RangeRefresh);
    Form().Refresh();
    EXPECT_EQ(Main()->RecordCount(), 3) << Form().LastWhere; // X1, Y1, Y2
}

TEST_F(DoubleForm, StampsLoadForBothUserInterfaces)
{
    for (const char* name : {"CONFIRM", "INVALID", "NOGOOD", "CONFIRM_ENG", "INVALID_ENG", "NOGOOD_ENG"}) {
        Owned<TBitmap> stamp(TBitmap::Create());
        LoadStampBitmap(stamp.get(), name);
        EXPECT_EQ(stamp->Width(), 49) << name;
        EXPECT_EQ(stamp->Height(), 48) << name;
    }
    Owned<TBitmap> none(TBitmap::Create());
    // An unknown name raises an exception instead of leaving the bitmap empty.
    EXPECT_THROW(LoadStampBitmap(none.get(), "APPROVED"), EResNotFound);
    EXPECT_NE(Form().ConfirmStamp(), nullptr);
}

TEST_F(DoubleForm, TheBodyEditorsCustomDialogPutsTheLineIntoEditOnlyForAUserFieldWhileTheDocumentIsEdited)
{
    auto* editor = TEdit::Create(&Form());
    editor->SetName("edLineEditor");
    editor->SetParent(Form().gdBody1);
    Body()->FieldByName("UDF01")->SetVisible(true); // shown, as a screen format shows it
    OpenAll();
    Locate("Y1");
    // The right column but the wrong state: the document is still in browse, so the line is not
    // put into edit.
    Form().gdBody1->SetSelectedField(Body()->FieldByName("UDF01"));
    Form().BodyCustomDlg(editor);
    EXPECT_EQ(Body()->State(), dsBrowse);
    ASSERT_TRUE(Form().Edit());
    Form().gdBody1->SetSelectedField(Body()->FieldByName("ML005"));
    Form().BodyCustomDlg(editor);
    EXPECT_EQ(Body()->State(), dsBrowse) << "a column without a look-up of the form's own";
    // Only now do both conditions hold, a user field and a document being edited, and the line
    // goes into edit.
    Form().gdBody1->SetSelectedField(Body()->FieldByName("UDF01"));
    Form().BodyCustomDlg(editor);
    EXPECT_EQ(Body()->State(), dsEdit);
    Form().Cancel(false);
}
