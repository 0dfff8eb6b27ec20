// The stamp and the enabling of the confirm, unconfirm and void commands by the document's confirm state, the
// user's rights and the operation mask.
#include "ConfirmWorld.h"

#include "platform/graphics/Picture.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Menus.h"

TEST_F(ConfirmForm, TheStampAndCommandsFollowTheConfirmState)
{
    // Locked stands for a disabled edit command; the other flags say which commands are enabled.
    struct Case {
        const char* State; // null: no value
        TStamp Shown;
        bool Confirm;
        bool Unconfirm;
        bool Void;
        bool Locked;
    };
    // State U can be both confirmed and unconfirmed. An unknown state such as X offers none of the
    // three commands and no stamp, yet the document can still be edited. A null state behaves like
    // N.
    const Case cases[] = {
        {"N", NoStamp, true, false, true, false},         {nullptr, NoStamp, true, false, true, false},
        {"Y", ConfirmedStamp, false, true, false, true},  {"U", NotGoodStamp, true, true, false, true},
        {"V", VoidedStamp, false, false, false, true},    {"X", NoStamp, false, false, false, false},
    };
    for (const Case& c : cases) {
        const AnsiString name = c.State ? c.State : "null";
        Company("UPDATE YRUMK SET UDF01 = ? WHERE MK001 = 'Y1'", {c.State ? DbValue(AnsiString(c.State)) : DbValue()});
        OpenAt("Y1");
        EXPECT_EQ(ShownStamp(), c.Shown) << name;
        // The button and the menu item of a command are checked in pairs, because both have to
        // follow the same rule.
        EXPECT_EQ(Form().btnConfirm->Enabled(), c.Confirm) << name;
        EXPECT_EQ(Form().miConfirm->Enabled(), c.Confirm) << name;
        EXPECT_EQ(Form().btnUnConfirm->Enabled(), c.Unconfirm) << name;
        EXPECT_EQ(Form().miUnConfirm->Enabled(), c.Unconfirm) << name;
        EXPECT_EQ(Form().btnInvalid->Enabled(), c.Void) << name;
        EXPECT_EQ(Form().miInvalid->Enabled(), c.Void) << name;
        EXPECT_EQ(Form().btnEdit->Enabled(), !c.Locked) << name;
    }
}

TEST_F(ConfirmForm, EachCommandNeedsItsRightAndItsOperationMaskBit)
{
    struct Case {
        const char* State;
        Integer RightBit; // -1: all rights
        Integer MaskBit;  // -1: whole mask
        bool Confirm;
        bool Unconfirm;
        bool Void;
    };
    // Confirm hangs on right 40 and mask bit 5, unconfirm on 41 and 6, void on 45 and 7. Each case
    // takes away one of them and the other commands keep their state.
    const Case cases[] = {
        {"N", -1, -1, true, false, true}, {"N", 40, -1, false, false, true}, {"N", -1, 5, false, false, true},
        {"N", 45, -1, true, false, false}, {"N", -1, 7, true, false, false}, {"Y", -1, -1, false, true, false},
        {"Y", 41, -1, false, false, false}, {"Y", -1, 6, false, false, false},
    };
    for (const Case& c : cases) {
        Company("UPDATE YRUMK SET UDF01 = ? WHERE MK001 = 'Y1'", {AnsiString(c.State)});
        // The shift needs a 64-bit one, as the rights lie above bit 31. With -1 nothing is
        // cleared.
        Form().UserRights = InitialUserRights & ~(c.RightBit < 0 ? 0 : 1uLL << c.RightBit);
        // 511 has the lowest nine bits set. Clearing bit 5, for example, takes away 32 and leaves
        // 479.
        Form().OperationMask = Word(c.MaskBit < 0 ? 511 : 511 & ~(1 << c.MaskBit));
        // Opening comes after both settings, since it applies the rights and refreshes the
        // toolbar.
        OpenAt("Y1");
        const std::string name = std::string(c.State) + " right " + std::to_string(c.RightBit) + " bit " +
                                 std::to_string(c.MaskBit);
        EXPECT_EQ(Form().btnConfirm->Enabled(), c.Confirm) << name;
        EXPECT_EQ(Form().btnUnConfirm->Enabled(), c.Unconfirm) << name;
        EXPECT_EQ(Form().btnInvalid->Enabled(), c.Void) << name;
    }
}

TEST_F(ConfirmForm, WithoutAConfirmFieldNoCommandAndNoStampIsOffered)
{
    Company("UPDATE YRUMK SET UDF01 = 'Y' WHERE MK001 = 'Y1'", {});
    // The document is confirmed in the table, so with the field name in place the form would show
    // a stamp and offer unconfirm. Clearing the name before opening turns both off.
    Form().ConfirmFieldName.clear();
    OpenAt("Y1");
    EXPECT_EQ(ShownStamp(), NoStamp);
    for (TToolButton* command : {Form().btnConfirm, Form().btnUnConfirm, Form().btnInvalid})
        EXPECT_FALSE(command->Enabled()) << command->Name();
}
