// Check boxes, radio buttons and group boxes.
#include "../ui/UiFixture.h"

#include "platform/rtl/TypInfo.h"
#include "platform/rtl/Variants.h"

TEST_F(UiTest, CheckBoxClicksCycleThroughItsStates)
{
    auto form = ShownForm();
    auto* box = Add<TCheckBox>(form.get(), "chkShow", 10, 10);
    int clicks = 0;
    box->OnClick = [&](TObject*) { ++clicks; };

    ClickControl(box);
    EXPECT_EQ(box->State(), cbChecked);
    ClickControl(box);
    EXPECT_EQ(box->State(), cbUnchecked) << "grayed only when allowed";

    box->SetAllowGrayed(true);
    const TCheckBoxState expected[] = {cbChecked, cbGrayed, cbUnchecked};
    for (TCheckBoxState state : expected) {
        ClickControl(box);
        EXPECT_EQ(box->State(), state);
    }
    EXPECT_EQ(clicks, 5);
}

TEST_F(UiTest, CheckBoxProgramChangesClickOnceAndSpaceToggles)
{
    auto form = ShownForm();
    auto* box = Add<TCheckBox>(form.get(), "chkShow", 10, 10);
    int clicks = 0;
    box->OnClick = [&](TObject*) { ++clicks; };
    box->SetChecked(true);
    box->SetChecked(true);
    EXPECT_EQ(clicks, 1);
    SetPropValue(box, "State", "cbUnchecked");
    EXPECT_FALSE(box->Checked());
    EXPECT_EQ(clicks, 2);

    box->SetFocus();
    PressKey(VK_SPACE);
    EXPECT_TRUE(box->Checked());
    SetOrdProp(box, "Checked", 0);
    EXPECT_EQ(box->State(), cbUnchecked);
}

TEST_F(UiTest, CheckingARadioButtonUnchecksItsSiblingsOnly)
{
    auto form = ShownForm();
    auto* a = Add<TRadioButton>(form.get(), "rbA", 10, 10);
    auto* b = Add<TRadioButton>(form.get(), "rbB", 10, 30);
    auto* c = Add<TRadioButton>(form.get(), "rbC", 10, 50);
    auto* group = Add<TGroupBox>(form.get(), "grp", 150, 10);
    auto* inside = Add<TRadioButton>(group, "rbInside", 10, 20);
    auto* box = Add<TCheckBox>(form.get(), "chk", 10, 80);
    box->SetChecked(true);
    inside->SetChecked(true);
    int clicksB = 0;
    b->OnClick = [&](TObject*) { ++clicksB; };

    a->SetChecked(true);
    ClickControl(b);
    EXPECT_FALSE(a->Checked());
    EXPECT_TRUE(b->Checked());
    EXPECT_FALSE(c->Checked());
    EXPECT_EQ(clicksB, 1);
    EXPECT_TRUE(inside->Checked()) << "another parent is another group";
    EXPECT_TRUE(box->Checked());

    SetPropValue(c, "Checked", true);
    EXPECT_FALSE(b->Checked());
    ClickControl(c);
    EXPECT_TRUE(c->Checked()) << "clicking a checked radio button keeps it checked";
}

TEST_F(UiTest, GroupBoxAlignsChildrenInsideItsFrame)
{
    auto form = ShownForm();
    auto* group = Add<TGroupBox>(form.get(), "grp", 10, 10);
    group->SetCaption("&Options");
    auto* child = Add<TRadioButton>(group, "rb", 0, 0);
    child->SetAlign(alClient);
    EXPECT_GT(child->Top(), 0);
    EXPECT_EQ(child->Left(), 2);
    EXPECT_LT(child->Width(), group->Width());
    EXPECT_EQ(GetStrProp(group, "Caption"), "&Options");
}

TEST_F(UiTest, ButtonAcceleratorClicksIt)
{
    auto form = ShownForm();
    auto* button = Add<TButton>(form.get(), "btnSave", 10, 10);
    auto* box = Add<TCheckBox>(form.get(), "chk", 10, 50);
    button->SetCaption("&Save");
    int clicks = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    box->SetFocus();
    PressKey('S');
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(box->Checked());
}

TEST_F(UiTest, AltWithTheAcceleratorClicksAButtonFromAnEdit)
{
    auto form = ShownForm();
    auto* button = Add<TButton>(form.get(), "btnSave", 10, 10);
    auto* edit = Add<TEdit>(form.get(), "edName", 10, 50);
    button->SetCaption("&Save");
    int clicks = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    edit->SetFocus();
    PressKey('S', {ssAlt});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(edit->Text(), "");
}
