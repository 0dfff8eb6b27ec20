// Controls and forms freed by a plain delete (std::unique_ptr's default deleter) instead of Free: no window may
// outlive its control, and no list of the parent, the screen or the application may keep the freed object.
#include "UiFixture.h"

namespace {

// A shown form with a windowed and a graphic child, both owned by the form.
struct TShownForm {
    TForm* Form;
    TTestEdit* Edit;
    TTestShape* Shape;
};

TShownForm MakeShownForm()
{
    TForm* form = TForm::Create(nullptr);
    form->SetBounds(100, 100, 300, 200);
    auto* edit = TTestEdit::Create(form);
    edit->SetParent(form);
    auto* shape = TTestShape::Create(form);
    shape->SetParent(form);
    form->Show();
    return {form, edit, shape};
}

} // namespace

TEST_F(UiTest, FormDeletedWithoutFreeTakesItsWindowsAndItsScreenEntryWithIt)
{
    const Integer formsBefore = Screen->CustomFormCount();
    const TShownForm shown = MakeShownForm();
    const HWND formWindow = shown.Form->Handle();
    const HWND editWindow = shown.Edit->Handle();
    ASSERT_TRUE(IsWindow(formWindow));
    ASSERT_TRUE(IsWindow(editWindow));

    std::unique_ptr<TForm>{shown.Form}.reset();

    EXPECT_FALSE(IsWindow(formWindow));
    EXPECT_FALSE(IsWindow(editWindow));
    EXPECT_EQ(Screen->CustomFormCount(), formsBefore);
    // The application's window owns the forms' windows; freeing it later must find none of the freed form's.
    Application->ProcessMessages();
}

TEST_F(UiTest, ControlsDeletedWithoutFreeLeaveTheirParent)
{
    struct TCase {
        const char* Name;
        bool Windowed;
    };
    for (const TCase& c : {TCase{"windowed", true}, TCase{"graphic", false}}) {
        SCOPED_TRACE(c.Name);
        Owned<TForm> form = ShownForm();
        TControl* control = c.Windowed ? static_cast<TControl*>(TTestEdit::Create(nullptr))
                                       : static_cast<TControl*>(TTestShape::Create(nullptr));
        control->SetParent(form.get());
        const HWND window = c.Windowed ? static_cast<TWinControl*>(control)->Handle() : 0;

        delete control;

        EXPECT_EQ(form->ControlCount(), 0);
        if (c.Windowed) {
            EXPECT_FALSE(IsWindow(window));
        }
        // The parent still works with what it has left.
        form->Realign();
        form->Repaint();
    }
}
