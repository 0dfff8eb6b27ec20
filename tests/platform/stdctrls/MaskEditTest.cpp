// Edit masks: parsing, formatting values, typing over positions and validation when the edit is left.
#include "../ui/UiFixture.h"

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/Mask.h"

namespace {

class MaskEditTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        form = ShownForm();
        edit = Add<TMaskEdit>(form.get(), "edtDate", 10, 10);
        other = Add<TEdit>(form.get(), "edtOther", 10, 40);
        edit->SetEditMask(kDateMask);
        edit->SetFocus();
    }

    static constexpr const char* kDateMask = "!9999/99/99;1;_";
    Owned<TForm> form;
    TMaskEdit* edit = nullptr;
    TEdit* other = nullptr;
};

} // namespace

TEST(FormatMaskText, PlacesValuesOnTheMask)
{
    struct Case {
        const char* Mask;
        const char* Value;
        const char* Expected;
    };
    const Case cases[] = {
        {"!9999/99/99;1;_", "2026/03/15", "2026/03/15"},
        {"!9999/99/99;1;_", "20260315", "2026/03/15"},
        {"!9999/99/99;1;_", "2026", "2026/  /  "},
        {"!9999/99/99;1;_", "", "    /  /  "},
        {"99:99;1; ", "0930", "09:30"},
        {"000-0000;0;_", "5551234", "555-1234"},
        {">LL<ll;0;_", "abCD", "ABcd"},
        {"\\(000\\);0;_", "123", "(123)"},
        {"00;1;_", "a1", " 1"},
        {"", "as is", "as is"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatMaskText(c.Mask, c.Value), c.Expected) << c.Mask << " / " << c.Value;
}

TEST(FormatMaskText, DateSeparatorComesFromTheLocale)
{
    FormatSettings().DateSeparator = '-';
    const AnsiString text = FormatMaskText("9999/99/99;1;_", "20260315");
    ResetFormatSettings();
    EXPECT_EQ(text, "2026-03-15");
}

TEST_F(MaskEditTest, ABlankMaskShowsBlankCharactersAndLiterals)
{
    EXPECT_EQ(edit->EditText(), "____/__/__");
    EXPECT_EQ(edit->Text(), "    /  /  ");
    EXPECT_EQ(edit->MaxLength(), 10);
}

TEST_F(MaskEditTest, TypingFillsPositionsAndStepsOverLiterals)
{
    TypeText("20260315");
    EXPECT_EQ(edit->EditText(), "2026/03/15");
    EXPECT_EQ(edit->Text(), "2026/03/15");
    EXPECT_TRUE(edit->Modified());
}

TEST_F(MaskEditTest, CharactersThatDoNotFitAreRefused)
{
    TypeText("20x26");
    EXPECT_EQ(edit->EditText(), "2026/__/__");
    TypeText("/");
    TypeText("1");
    EXPECT_EQ(edit->EditText(), "2026/1_/__") << "a typed separator steps over the literal";
    TypeText("abc!");
    EXPECT_EQ(edit->EditText(), "2026/1_/__");
}

TEST_F(MaskEditTest, BackspaceBlanksThePreviousPositionAndKeepsLiterals)
{
    TypeText("202603");
    PressKey(VK_BACK);
    PressKey(VK_BACK);
    EXPECT_EQ(edit->EditText(), "2026/__/__");
    PressKey(VK_BACK);
    EXPECT_EQ(edit->EditText(), "202_/__/__");
}

TEST_F(MaskEditTest, TextPlacesAValueAndEditTextKeepsLiteralsOrNot)
{
    edit->SetText("1999/12/31");
    EXPECT_EQ(edit->EditText(), "1999/12/31");
    EXPECT_FALSE(edit->Modified());

    edit->SetEditMask("000-0000;0;_");
    edit->SetText("5551234");
    EXPECT_EQ(edit->EditText(), "555-1234");
    EXPECT_EQ(edit->Text(), "5551234") << "literals are not saved";
}

TEST_F(MaskEditTest, CaseConversionAppliesToTypedLetters)
{
    edit->SetEditMask(">LL<ll;1;_");
    edit->SelectAll();
    TypeText("abCD");
    EXPECT_EQ(edit->Text(), "ABcd");
}

TEST_F(MaskEditTest, LeavingWithARequiredPositionBlankIsAnError)
{
    edit->SetEditMask("0000/00/00;1;_");
    TypeText("2026");
    EXPECT_THROW(edit->ValidateEdit(), EDBEditError);
    EXPECT_EQ(edit->SelStart(), 5) << "the caret goes to the first blank required position";

    TypeText("0101");
    EXPECT_NO_THROW(edit->ValidateEdit());
    EXPECT_EQ(edit->Text(), "2026/01/01");
}

TEST_F(MaskEditTest, AnUnchangedEditIsNotValidated)
{
    edit->SetEditMask("0000;1;_");
    EXPECT_NO_THROW(edit->ValidateEdit());
    other->SetFocus();
    EXPECT_TRUE(other->Focused());
}

TEST_F(MaskEditTest, EscapeAbandonsTheChanges)
{
    edit->SetText("2000/01/01");
    other->SetFocus();
    edit->SetFocus();
    edit->SetSelStart(0);
    TypeText("19");
    EXPECT_EQ(edit->Text(), "1900/01/01");
    PressKey(VK_ESCAPE);
    EXPECT_EQ(edit->Text(), "2000/01/01");
    EXPECT_FALSE(edit->Modified());
}

TEST_F(MaskEditTest, WithoutAMaskItIsAPlainEdit)
{
    edit->SetEditMask("");
    edit->SetText("");
    TypeText("free text!");
    EXPECT_EQ(edit->Text(), "free text!");
    SetStrProp(edit, "EditMask", "00;1;_");
    EXPECT_EQ(edit->EditMask(), "00;1;_");
}

TEST_F(MaskEditTest, TabbingAwayFromAnIncompleteValueKeepsTheFocus)
{
    edit->SetEditMask("0000/00/00;1;_");
    TypeText("2026");
    PressKey(VK_TAB);
    EXPECT_TRUE(edit->Focused());
    EXPECT_EQ(edit->SelStart(), 5);
    ASSERT_FALSE(Script().Shown().empty());
    EXPECT_EQ(Script().Shown().back().Text, "Invalid input value.  Use escape key to abandon changes.");

    PressKey(VK_ESCAPE);
    EXPECT_EQ(edit->EditText(), "____/__/__") << "back to the text it had when it got the focus";
    PressKey(VK_TAB);
    EXPECT_TRUE(other->Focused()) << "abandoned changes leave nothing to validate";
}
