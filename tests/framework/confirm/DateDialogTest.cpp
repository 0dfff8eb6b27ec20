// The confirm-date dialog: its date and label, overtype typing over the date template, and OK refused while the
// date is invalid.
#include "ConfirmWorld.h"

#include "foundation/libStrs.h"
#include "platform/rtl/DateUtils.h"

class ConfirmDateDialog : public ConfirmForm {
protected:
    void SetUp() override
    {
        ConfirmForm::SetUp();
        // The form has to exist by now, since it becomes the owner of the dialog and frees it.
        m_dialog = TVKConfirmDateForm::Create(&Form());
    }

    TVKConfirmDateForm& Dialog() { return *m_dialog; }

    // Types one key into the date edit; answers whether the edit was left to take it itself.
    bool Type(char key)
    {
        // The handler takes the key by reference and sets it to 0 once it has dealt with it. False
        // therefore means that the edit itself gets nothing to insert.
        Dialog().edDate01KeyPress(Dialog().edDate01, key);
        return key != 0;
    }

private:
    TVKConfirmDateForm* m_dialog = nullptr; // owned by the form
};

TEST_F(ConfirmDateDialog, ShowsTheDateInTheUsersFormatAndNamesTheFieldInItsLabel)
{
    struct Case {
        const char* Sys025;
        const char* Label;
        const char* Caption;
        bool Today;
    };
    // With "0" the dialog offers the date passed in; with "1" it offers today and ignores
    // 20240102.
    const Case cases[] = {
        {"0", "确认日", "审核确认日", false},
        {"1", "审核日", "审核日期", true},
    };
    for (const Case& c : cases) {
        Dialog().Prepare(c.Sys025, "20240102", c.Label);
        EXPECT_EQ(Dialog().edDate01->Text(), c.Today ? FormatDateByKind(1, "/", Date()) : AnsiString("2024/01/02"));
        EXPECT_EQ(Dialog().lbl01->Caption(), c.Caption);
        // The edit follows the label with a gap of 5, so its place changes with the width of the
        // caption.
        EXPECT_EQ(Dialog().edDate01->Left(), Dialog().lbl01->Left() + Dialog().lbl01->Width() + 5);
        EXPECT_EQ(Dialog().edDate01->Top(), Dialog().lbl01->Top() - 3);
    }
    EXPECT_EQ(Dialog().ClientWidth(), 281);
    EXPECT_EQ(Dialog().ClientHeight(), 183);
}

TEST_F(ConfirmDateDialog, DigitsOvertypeTheBlankTemplateAndSkipTheSeparators)
{
    Dialog().edDate01->SetText("");
    const char digits[] = "20240102";
    // The caret after each digit. After the fourth it stands at 4, before the separator; the fifth
    // digit skips this, lands at position 5 and leaves the caret at 6.
    const Integer carets[] = {1, 2, 3, 4, 6, 7, 9, 10};
    for (Integer i = 0; i < 8; ++i) {
        EXPECT_FALSE(Type(digits[i]));
        EXPECT_EQ(Dialog().edDate01->SelStart(), carets[i]) << i;
    }
    EXPECT_EQ(Dialog().edDate01->Text(), "2024/01/02");
    // The handler is called directly because the dialog is not being shown. It stores the date
    // without separators.
    Dialog().btnOKClick(nullptr);
    EXPECT_EQ(Dialog().ConfirmDate, "20240102");

    // Backspace blanks the digit before the caret but steps over a separator.
    Dialog().edDate01->SetSelStart(5);
    EXPECT_FALSE(Type('\b'));
    EXPECT_EQ(Dialog().edDate01->Text(), "2024/01/02");
    EXPECT_FALSE(Type('\b'));
    EXPECT_EQ(Dialog().edDate01->Text(), "202 /01/02");
    EXPECT_EQ(Dialog().edDate01->SelStart(), 3);
    EXPECT_FALSE(Type('x'));
    EXPECT_EQ(Dialog().edDate01->Text(), "202 /01/02");
    // A letter is swallowed without effect, while the dollar sign replaces the whole text with
    // today's date.
    EXPECT_FALSE(Type('$'));
    EXPECT_EQ(Dialog().edDate01->Text(), FormatDateByKind(1, "/", Date()));
}

TEST_F(ConfirmDateDialog, OKWithAnInvalidDateKeepsTheDialogOpen)
{
    Dialog().Prepare("0", "20240102", "确认日");
    // The steps are queued in the order in which ShowModal will need them: a date with month 13,
    // the answer to its error message, then a good date that lets OK close the dialog.
    Script().Act([](TCustomForm& form) {
        auto& dialog = dynamic_cast<TVKConfirmDateForm&>(form);
        dialog.edDate01->SetText("2024/13/45");
        dialog.btnOK->Click();
    });
    Script().Answer(mrOk); // the error
    Script().Act([](TCustomForm& form) {
        auto& dialog = dynamic_cast<TVKConfirmDateForm&>(form);
        dialog.edDate01->SetText("2024/07/01");
        dialog.btnOK->Click();
    });
    EXPECT_EQ(Dialog().ShowModal(), mrOk);
    EXPECT_TRUE(Showed("E/000003"));
    EXPECT_EQ(Dialog().ConfirmDate, "20240701");
}
