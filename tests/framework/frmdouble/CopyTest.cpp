// The document copy through its wizard, driven by the keys a user presses: the source read by its keys, a new
// document with the source's copyable values and lines, the keys of the new document from the second page, the
// formula sets of the copy, and the wizard's refusals.
#include "DoubleFormWorld.h"

#include "controls/F2Button.h"
#include "framework/forms/VkCopy.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/ui/Input.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/WinUser.h"
#include "platform/com/AutoObject.h"
#include "services/db/Database.h"
#include "services/host/HostObject.h"

#include <functional>
#include <memory>

namespace {

// What a test saw of the wizard while it was open.
struct TWizardSeen {
    // The defaults are what a test finds if its wizard step never ran, so an expected page or
    // focus then fails instead of passing by accident.
    bool OnSource = false;
    bool OnDest = false;
    AnsiString Focused;
};

// The cast is to a reference, so it throws when the form on screen is not the copy wizard, rather
// than letting the steps act on another form.
TfrmCopy& Wizard(TCustomForm& form)
{
    return dynamic_cast<TfrmCopy&>(form);
}

// Works on whatever control has the focus. Home and then Shift+End select the old text so that
// typing replaces it; an empty text has nothing to type, so Delete clears the selection.
void SelectAllAndType(const AnsiString& text)
{
    PressKey(VK_HOME);
    PressKey(VK_END, {ssShift});
    if (text.empty())
        PressKey(VK_DELETE);
    else
        TypeText(text);
}

// Has to run while the wizard is still open, before the Escape that closes it. With no active
// control the name is left empty.
void SeeWizard(TfrmCopy& wizard, TWizardSeen& seen)
{
    seen.OnSource = wizard.PageControl1->ActivePage() == wizard.tbsSource;
    seen.OnDest = wizard.PageControl1->ActivePage() == wizard.tbsDest;
    seen.Focused = wizard.ActiveControl() ? wizard.ActiveControl()->Name() : AnsiString();
}

} // namespace

class DocumentCopy : public DoubleForm {
protected:
    // Runs the copy command; the user does what Steps does in the wizard.
    void CopyWith(std::function<void(TfrmCopy&)> Steps)
    {
        // The steps are queued before the command starts, because the wizard opens and is worked
        // inside CopyDocument. The lambda holds its own copy of Steps.
        Script().Act([Steps](TCustomForm& form) { Steps(Wizard(form)); });
        Form().CopyDocument();
    }

    // From the source page: the source key typed, Enter to the OK button, Enter on it; then the destination key
    // typed in the first destination edit, Enter to the OK button, Enter on it.
    void CopyByKeys(const AnsiString& Source, const AnsiString& Dest)
    {
        CopyWith([Source, Dest](TfrmCopy&) {
            SelectAllAndType(Source);
            PressKey(VK_RETURN);
            PressKey(VK_RETURN);
            SelectAllAndType(Dest);
            PressKey(VK_RETURN);
            PressKey(VK_RETURN);
        });
    }

    // Gives the texts in the dataset's current order and leaves the cursor at the end of the body.
    std::vector<AnsiString> BodyTexts(const char* Field)
    {
        std::vector<AnsiString> texts;
        for (Body()->First(); !Body()->Eof(); Body()->Next())
            texts.push_back(Body()->FieldByName(Field)->AsString());
        return texts;
    }

    // Looks through all the messages recorded since the script was last cleared, not just the last
    // one, and a part of a message is enough. Tests with several cases therefore clear the script
    // before each one.
    bool ShowedText(const AnsiString& Text) const
    {
        for (const TShown& shown : Script().Shown())
            if (shown.Text.find(Text) != AnsiString::npos)
                return true;
        return false;
    }
};

TEST_F(DocumentCopy, ThreeLinesAreCopiedByKeysIntoANewDocumentThatSaves)
{
    OpenAll();
    Locate("Y2");
    EXPECT_FALSE(Form().mnuCopy->Visible()) << "a program form shows the item";
    EXPECT_EQ(Form().mnuCopy->Enabled(), Form().btnFirst->Enabled());
    // Taken before the copy, because afterwards the same body dataset holds the new document's
    // lines.
    const std::vector<AnsiString> formulas = BodyTexts("ML004");
    const std::vector<AnsiString> remarks = BodyTexts("ML005");
    ASSERT_EQ(formulas.size(), 3u);

    CopyByKeys("Y2", "X3");

    EXPECT_EQ(Form().State, esInsert) << Script().LastText();
    ASSERT_EQ(Main()->State(), dsInsert);
    EXPECT_EQ(Main()->FieldByName("MK001")->AsString(), "X3") << "the key from the second page";
    EXPECT_EQ(Main()->FieldByName("MK002")->AsString(), "中药材");
    EXPECT_NE(Main()->FieldByName("FLAG")->AsFloat(), 1.0) << "a new document's row version, not the source's";
    ASSERT_EQ(Body()->RecordCount(), 3);
    EXPECT_EQ(BodyTexts("ML004"), formulas);
    EXPECT_EQ(BodyTexts("ML005"), remarks);
    // The texts come from CopyBodyRowFilled, which sets the start to 100 times the record count
    // plus 1: counts of 0, 1 and 2 give 1, 101 and 201. The source's own starts, 1, 4 and 301,
    // would show up here if the keys were copied.
    EXPECT_EQ(BodyTexts("ML002"), (std::vector<AnsiString>{"1", "101", "201"})) << "keys of a line are not copied";
    for (const AnsiString& level : BodyTexts("ML001"))
        EXPECT_NE(level, "Y2");
    // The hooks run in a fixed order: once when the source is read, once after the header is
    // filled, then once for each of the three lines.
    EXPECT_EQ(Form().CopyHooks, "loaded;header;line;line;line;");
    // Each source line's remark was handed out as its extra and must come back in the order of the
    // lines.
    EXPECT_EQ(Form().ExtrasBack, remarks);

    // Four rows, the last Unassigned; in each, the keys and the system fields are left out.
    const Variant rows = Form().CopiedRows;
    ASSERT_EQ(VarArrayHighBound(rows), 3);
    EXPECT_TRUE(rows.Get({3}).IsEmpty());
    // The comparison works both ways: a key or system field must be Unassigned, and any other
    // field must hold something other than Unassigned, so a value left out by mistake fails too.
    for (Integer i = 0; i < Body()->FieldCount(); ++i) {
        const AnsiString name = Body()->Fields()->Fields(i)->FieldName();
        const bool left = name == "ML001" || name == "ML002" || name == "ML003" || TdmRadical::IsSystemField(name);
        EXPECT_EQ(rows.Get({0}).Get({i}).IsEmpty(), left) << name;
    }
    for (Integer i = 0; i < Main()->FieldCount(); ++i) {
        const AnsiString name = Main()->Fields()->Fields(i)->FieldName();
        if (name == "MK001" || TdmRadical::IsSystemField(name)) {
            EXPECT_TRUE(Form().CopiedHeader.Get({i}).IsEmpty()) << name;
        }
    }

    ASSERT_TRUE(Form().Save()) << Script().LastText();
    // ServerLines reads through a dataset of its own, so this checks what was stored and not what
    // the form still holds.
    const auto lines = ServerLines("X3");
    ASSERT_EQ(lines.size(), 3u);
    // The server lines come sorted by start, and the starts 1, 101 and 201 rise in copy order, so
    // index i pairs each line with the remark of its source.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].Level, "X3");
        EXPECT_EQ(lines[i].Remark, remarks[i]);
    }
    EXPECT_EQ(ServerLines("Y2").size(), 3u) << "the source stays as it was";
}

TEST_F(DocumentCopy, TheWizardRefusesAMissingSourceAndBlankKeys)
{
    OpenAll();
    Locate("Y1");
    // Focused records where the refusal leaves the user: after a failed search the focus is still
    // on the OK button, while a blank key sends it back to the edit to be filled.
    struct TCase {
        const char* What;
        std::function<void(TfrmCopy&)> Steps;
        const char* Message;
        bool StaysOnSource;
        const char* Focused;
    } const cases[] = {
        {"no such document",
         [](TfrmCopy&) {
             SelectAllAndType("Q9");
             PressKey(VK_RETURN);
             PressKey(VK_RETURN);
         },
         "来源信息不存在!!", true, "BBOK"},
        {"blank source key",
         [](TfrmCopy&) {
             SelectAllAndType("");
             PressKey(VK_RETURN);
             PressKey(VK_RETURN);
         },
         "MK001 不可空白 !", true, "edSource1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        Script().Clear();
        TWizardSeen seen;
        CopyWith([&](TfrmCopy& wizard) {
            c.Steps(wizard);
            SeeWizard(wizard, seen);
            // Escape closes the wizard so that CopyDocument can return; what the test needs to
            // know is read just before it.
            PressKey(VK_ESCAPE);
        });
        EXPECT_TRUE(ShowedText(c.Message)) << Script().LastText();
        EXPECT_EQ(seen.OnSource, c.StaysOnSource);
        EXPECT_EQ(seen.Focused, c.Focused);
        EXPECT_NE(Main()->State(), dsInsert) << "a new document starts only with the second page";
    }
}

TEST_F(DocumentCopy, ABlankDestinationKeyKeepsTheWizardOpen)
{
    OpenAll();
    Locate("Y1");
    TWizardSeen seen;
    // The script is queued in the order things appear: the wizard, the message about the blank
    // key, and then the wizard once more, which Wizard confirms by its cast.
    Script().Act([](TCustomForm&) {
        // No source key is typed; the two Enters accept what the first edit already holds and lead
        // to the second page.
        PressKey(VK_RETURN);
        PressKey(VK_RETURN);
        SelectAllAndType("");
        PressKey(VK_RETURN);
        PressKey(VK_RETURN);
    });
    Script().Answer(mrOk);
    Script().Act([&](TCustomForm& form) {
        SeeWizard(Wizard(form), seen);
        PressKey(VK_ESCAPE);
    });
    Form().CopyDocument();
    EXPECT_TRUE(ShowedText("MK001 不可空白 !")) << Script().LastText();
    EXPECT_TRUE(seen.OnDest);
    EXPECT_EQ(seen.Focused, "edDest1");
    EXPECT_EQ(Main()->State(), dsInsert) << "cancelled on the second page, the new document stays";
    EXPECT_EQ(Body()->RecordCount(), 0);
}

TEST_F(DocumentCopy, ASourceKeyWithAQuoteFindsItsOwnDocumentAndNoOther)
{
    OpenAll();
    // This level has a single line, while Y1 and Y2 have three, so a record count of 1 shows that
    // the right document was found.
    AddLevel("Y'", {{5, 50}});
    OpenAll();
    Locate("Y1");
    CopyByKeys("Y'", "X4");
    ASSERT_EQ(Main()->State(), dsInsert) << Script().LastText();
    EXPECT_EQ(Body()->RecordCount(), 1);

    // The copy left the main dataset in insert state, so the unsaved document is dropped before
    // the next wizard is opened.
    Form().Cancel(false);
    OpenAll();
    Script().Clear();
    TWizardSeen seen;
    CopyWith([&](TfrmCopy& wizard) {
        // Joined into a condition as it stands, this text would be true for every level and the
        // wizard would move on. Compared as a value, it matches no key.
        SelectAllAndType("Y' or 'a'='a");
        PressKey(VK_RETURN);
        PressKey(VK_RETURN);
        SeeWizard(wizard, seen);
        PressKey(VK_ESCAPE);
    });
    EXPECT_TRUE(ShowedText("来源信息不存在!!")) << "the text is a value, never a condition";
    EXPECT_TRUE(seen.OnSource);
}

TEST_F(DocumentCopy, TheDestinationKeysUseTheDocumentFormsLookups)
{
    OpenAll();
    Locate("Y2");
    bool buttonShown = false;
    bool secondHidden = false;
    std::vector<AnsiString> arrows;
    CopyWith([&](TfrmCopy& wizard) {
        // In an edit Down and Up step through the controls as Tab and Shift+Tab do.
        PressKey(VK_DOWN);
        arrows.push_back(wizard.ActiveControl()->Name());
        PressKey(VK_TAB, {ssShift});
        PressKey(VK_UP);
        arrows.push_back(wizard.ActiveControl()->Name());
        PressKey(VK_TAB);
        PressKey(VK_RETURN);
        PressKey(VK_RETURN);
        buttonShown = wizard.btnDest[0]->Visible();
        secondHidden = !wizard.btnDest[1]->Visible() && !wizard.edDest[1]->Visible();
        PressKey(VK_F2);
        ClickControl(wizard.btnDest[0]);
        PressKey(VK_ESCAPE);
    });
    // From the first edit, Down goes to the OK button. Shift+Tab returns to the edit, and Up from
    // there wraps round to the last control, the Cancel button.
    EXPECT_EQ(arrows, (std::vector<AnsiString>{"BBOK", "BBCancel"}));
    EXPECT_TRUE(buttonShown) << "one key field: its button shows";
    EXPECT_TRUE(secondHidden);
    // F2 and the click on the button both end in the form's F2Key with the same edit, which is why
    // the name appears twice.
    EXPECT_EQ(Form().LookupsAsked, (std::vector<AnsiString>{"edDest1", "edDest1"}));
    EXPECT_EQ(Main()->State(), dsInsert) << "cancelled on the second page, the new document stays";
    EXPECT_EQ(Body()->RecordCount(), 0);
}

TEST_F(DocumentCopy, WithSeveralKeysTheLastKeyHasNoButtonAndAMissingFieldStopsTheRows)
{
    OpenAll();
    // Buttons and Rows are indexed by key position. A lone key gets its button, but with several
    // keys the last one has none. In the last case MK002 is not the last of four keys, so its
    // button shows; ML009 is not a field of the main dataset, so filling stops there with the
    // error, and the third row stays hidden.
    struct TCase {
        const char* Keys;
        std::vector<bool> Buttons;
        std::vector<bool> Rows;
        bool Error;
    } const cases[] = {
        {"MK001", {true, false}, {true, false}, false},
        {"MK001,MK002", {true, false, false}, {true, true, false}, false},
        {"MK001,MK002,ML009,FLAG", {true, true, false}, {true, true, false}, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Keys);
        Script().Clear();
        // The wizard is created and filled without being run, so no script steps are needed, and
        // each case begins with a fresh one.
        Owned<TfrmCopy> wizard(TfrmCopy::Create(&Form()));
        wizard->FillPages(Main(), Dm()->dsMain, c.Keys);
        for (std::size_t i = 0; i < c.Buttons.size(); ++i)
            EXPECT_EQ(wizard->btnDest[i]->Visible(), c.Buttons[i]) << i;
        for (std::size_t i = 0; i < c.Rows.size(); ++i) {
            EXPECT_EQ(wizard->edSource[i]->Visible(), c.Rows[i]) << i;
            EXPECT_EQ(wizard->edDest[i]->Visible(), c.Rows[i]) << i;
        }
        EXPECT_EQ(ShowedText("Error happend in VkCopy"), c.Error);
    }
}

TEST_F(DocumentCopy, TheCopyFormulaSetsFillTheHeaderAndTheLinesFromTheSourceKeys)
{
    {
        // The connection lives just inside this block and is closed before the form connects to
        // the same company database.
        const std::unique_ptr<DbConnection> company = OpenCompanyDatabase(DemoDatabase);
        company->Execute("INSERT INTO ZEBTK (TK001, TK002, TK003) VALUES ('C1', 'copy', 'Y')");
        // F01 is the set for the header and F01D the one for the lines. Their codes come back in
        // the formula sources, with 01 added, as other.K01 or other.A01.
        const struct {
            const char* Set;
            const char* Code;
            Integer Order;
        } params[] = {{"F01", "K", 1}, {"F01D", "A", 1}, {"F01D", "B", 2}, {"F01D", "C", 3}};
        for (const auto& p : params)
            company->Execute("INSERT INTO ZEBTJ (TJ001, TJ002, TJ003, TJ004, TJ005) VALUES (?, ?, ?, ?, '01')",
                             {LevelProgramID, p.Set, p.Code, p.Order});
        // Each question mark in a formula takes the next name from Sources, in order, so A01, B01
        // and C01 fill the three places of the line formula.
        const struct {
            const char* Set;
            const char* Target;
            const char* Sources;
            const char* Formula;
        } lines[] = {{"F01", "MK002", "other.K01", "'copy of ' || ?"},
                     {"F01D", "ML005", "other.A01;other.B01;other.C01", "? || ':' || ? || '-' || ?"}};
        // The number runs on across both sets: the header formula gets 1 and the line formula 2.
        Integer order = 0;
        for (const auto& l : lines) {
            ++order;
            company->Execute("INSERT INTO ZEBTL (TL001, TL002, TL003, TL005, TL006, TL010, TL011, TL012, TL013) "
                             "VALUES ('C1', ?, ?, ?, ?, 'Y', ?, ?, ?)",
                             {order, LevelProgramID, l.Set, l.Target, order, l.Sources, l.Formula});
        }
    }
    // The formulas run on the company database through the host's own counter.
    const DispatchPtr host = MakeAutoObject<THostObject>();
    // Replaces the host that SetUp connected. The counter is emptied as well, and the broker
    // connects again before the documents are opened.
    Form().Brokers->HostObject = Variant(host);
    Form().Brokers->Counter = Variant();
    ASSERT_TRUE(Form().Brokers->Connect());
    OpenAll();
    Locate("Y2");
    CopyByKeys("Y2", "X5");
    ASSERT_EQ(Main()->State(), dsInsert) << Script().LastText();
    EXPECT_EQ(Main()->FieldByName("MK002")->AsString(), "copy of Y2");
    // The ranges are those of the source lines, not those given to the new ones. The second line
    // reads 4-300 although its own range is 101 to 200, which shows that the formula works from
    // the source keys.
    EXPECT_EQ(BodyTexts("ML005"), (std::vector<AnsiString>{"Y2:1-3", "Y2:4-300", "Y2:301-99999999"}));
}

TEST_F(DocumentCopy, ADocumentBeingEditedIsNeitherDroppedNorCopiedOver)
{
    OpenAll();
    Locate("Y2");
    ASSERT_TRUE(Form().Edit());
    // The change is left unposted, so losing it would show in the field's text as well as in the
    // dataset's state.
    Main()->FieldByName("MK002")->SetAsString("being edited");
    TWizardSeen seen;
    CopyWith([&](TfrmCopy& wizard) {
        PressKey(VK_RETURN);
        PressKey(VK_RETURN);
        SeeWizard(wizard, seen);
        PressKey(VK_ESCAPE);
    });
    EXPECT_TRUE(seen.OnSource);
    EXPECT_EQ(Main()->State(), dsEdit);
    EXPECT_EQ(Main()->FieldByName("MK002")->AsString(), "being edited");
    // An empty string means the copy never got as far as its first hook, the one for a loaded
    // source.
    EXPECT_EQ(Form().CopyHooks, "");
}

TEST_F(DocumentCopy, AWizardThatStartedNoNewDocumentCopiesNothing)
{
    OpenAll();
    Locate("Y2");
    // ShowCopyDialog now returns true without opening anything, so CopyDocument has to notice for
    // itself that the main dataset is still in browse state.
    Form().WizardSaysOK = true;
    Form().CopyDocument();
    EXPECT_TRUE(ShowedText("cdsMain.State 不正常, 复制行动因此取消!! ")) << Script().LastText();
    EXPECT_EQ(Main()->State(), dsBrowse);
    EXPECT_EQ(Main()->FieldByName("MK001")->AsString(), "Y2");
    EXPECT_EQ(Form().CopyHooks, "");
}
