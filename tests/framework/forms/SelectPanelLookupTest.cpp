// A selection panel on a module form: its look-up buttons and the F2 key in its edits and list reach the
// form's look-up for the inner control, and the form gives the panel's list buttons their disabled images.
#include "../FrameworkFixture.h"

#include "controls/SelectPnl.h"
#include "framework/forms/RadicalCF.h"
#include "platform/ui/Input.h"

#include <vector>

namespace {

// A module form with a range panel and a list panel that records the look-ups it is asked for.
class TPanelLookupForm : public TfrmRadical {
    DECLARE_CLASS(TPanelLookupForm, TfrmRadical)
public:
    explicit TPanelLookupForm(TComponent* owner) : TfrmRadical(owner)
    {
        SetBounds(100, 100, 600, 300);
        pnlRange = AddPanel("pnlRange", 8);
        pnlList = AddPanel("pnlList", 80);
        pnlList->SetStyle(SelectPnl::sp_Discrete);
    }

    void F2Key(Word& Key, TWinControl* Control) override
    {
        Looked.push_back(Control);
        TfrmRadical::F2Key(Key, Control);
    }

    TSelectPanel* pnlRange = nullptr;
    TSelectPanel* pnlList = nullptr;
    std::vector<TWinControl*> Looked;

private:
    TSelectPanel* AddPanel(const char* name, Integer top)
    {
        auto* panel = TSelectPanel::Create(this);
        panel->SetName(name);
        panel->SetBounds(8, top, panel->Width(), panel->Height());
        panel->SetParent(this);
        return panel;
    }
};

class SelectPanelOnAForm : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        form.reset(TPanelLookupForm::Create(nullptr));
        form->SetModuleFileName(ModulePath);
        form->Show();
    }

    void TearDown() override
    {
        form.reset();
        FrameworkTest::TearDown();
    }

    Owned<TPanelLookupForm> form;
};

} // namespace

PUBLISHED(TPanelLookupForm, TfrmRadical)
{
}

TEST_F(SelectPanelOnAForm, LookupButtonsReachTheFormsLookupForTheInnerControl)
{
    ClickControl(form->pnlRange->StartF2Button);
    ClickControl(form->pnlRange->EndF2Button);
    ClickControl(form->pnlList->ListF2Button);
    const std::vector<TWinControl*> expected = {form->pnlRange->StartValueEdit, form->pnlRange->EndValueEdit,
                                                form->pnlList->ValueList};
    EXPECT_EQ(form->Looked, expected);
    EXPECT_TRUE(form->pnlList->ValueList->Focused());
}

TEST_F(SelectPanelOnAForm, F2InTheEditOrTheListReachesTheFormsLookup)
{
    form->pnlRange->EndValueEdit->SetFocus();
    PressKey(VK_F2);
    form->pnlList->ValueList->SetFocus();
    PressKey(VK_F2);
    const std::vector<TWinControl*> expected = {form->pnlRange->EndValueEdit, form->pnlList->ValueList};
    EXPECT_EQ(form->Looked, expected);
}

TEST_F(SelectPanelOnAForm, TheListButtonsGetTheirDisabledImage)
{
    const TSelectPanel* panel = form->pnlList;
    for (const TGSpeedButton* button : {static_cast<TGSpeedButton*>(panel->ListF2Button), panel->DeleteButton,
                                        panel->ClearButton}) {
        EXPECT_EQ(button->NumGlyphs(), 2) << button->Name();
        EXPECT_EQ(button->Glyph()->Width(), 2 * button->Glyph()->Height()) << button->Name();
    }
}
