// The pick windows of the host link, answered by the host's own pick-window object; and the host's message for
// a user without rights.
#include "HostWorld.h"

#include "platform/com/AutoObject.h"

namespace {

// Runs the pick-window calls of a form's brokers against the real host object and checks both the
// request sent and the answer returned. A test first pushes answers on the host's queue; a window
// that finds the queue empty counts as cancelled. Each window that opens leaves a prompt with its
// request, so an empty prompt list proves that none did. The last test leaves the pick windows and
// checks the rights a form gets from empty rights texts.
std::uint64_t Bit(Integer n)
{
    // The 1 is widened before the shift, because bits such as 33 and 34 do not fit in 32 bits. n
    // must lie between 0 and 63.
    return std::uint64_t{1} << n;
}

// A pick-window component from before the calculator.
class TOldPickWindow : public TAutoObject {};

class PickWindows : public HostWorld {
protected:
    Variant Pick(HWND window = 0, const AnsiString& textB = "B")
    {
        // The marker tells a call that left the result alone from one that emptied it.
        Variant result = "untouched";
        B().ShowPickWindow("YRUMK", "01", VarArrayOf({"X"}), "X", true, false, "E", window, textB, "C", "D", result);
        return result;
    }
};

} // namespace

TEST_F(PickWindows, LookupListGetsTheWholeRequestAndAnswersTheChosenRow)
{
    // Bit 34 alone gives false and true in elements 15 and 16 of the request; bit 33 alone,
    // further down, gives true and false.
    Form().UserRights = Bit(34);
    B().ServerSettings()->SetValues("BaseLimited", "Y");
    Answers().Push(TPickKind::Row, VarArrayOf({"X1", "remark"}));

    const Variant result = Pick();
    // The chosen row comes back inside a list of rows, here a list of one.
    EXPECT_TRUE(VarIdentical(result, VarArrayOf({VarArrayOf({"X1", "remark"})})));
    ASSERT_EQ(Answers().Prompts.size(), 1u);
    const Variant request = Answers().Prompts.back().Request;
    ASSERT_EQ(VarArrayHighBound(request), 18);
    const Variant expected = VarArrayOf({"YRUMK", "01", VarArrayOf({"X"}), true, "X", DemoCompanyID, DemoDatabase,
                                         FormWindow(), 1, false, 0, "B", "C", "D", "Y", false, true});
    // Elements 0 to 16 are compared with their types. Element 17 is an object and can only be
    // checked for its kind.
    for (Integer i = 0; i <= 16; ++i)
        EXPECT_TRUE(VarIdentical(request[i], expected[i])) << i << ": " << request[i];
    EXPECT_EQ(VarType(request[17]), varDispatch);
    EXPECT_EQ(VarToStr(request[18]), DemoUserID);

    Form().UserRights = Bit(33);
    // The queue is empty by now, so this window is cancelled, but its request is still kept. The
    // window handle given here replaces the form's own in element 7.
    Pick(4711);
    const Variant second = Answers().Prompts.back().Request;
    EXPECT_EQ(second[7].AsInteger(), 4711);
    EXPECT_TRUE(second[15].AsBoolean());
    EXPECT_FALSE(second[16].AsBoolean());
}

TEST_F(PickWindows, RecordingALookupShowsNothingAndKeepsTheRequestInTheForm)
{
    B().ServerSettings()->SetValues("BaseLimited", "N");
    // Mode 1 stores the request in F2OpenParam and leaves the caller's result as it was. The
    // stored list has its own layout: text B is element 7 here but element 11 of a live request.
    Form().LookupMode = 1;
    EXPECT_EQ(VarToStr(Pick()), "untouched");
    EXPECT_TRUE(VarIdentical(Form().F2OpenParam,
                             VarArrayOf({"YRUMK", "01", VarArrayOf({"X"}), 1, "X", DemoDatabase, 0, "B", "C", "D", "N",
                                         "", "", "9"})));
    // Texts C and D go with text B only.
    Pick(0, "");
    EXPECT_EQ(VarToStr(Form().F2OpenParam[7]), "");
    EXPECT_EQ(VarToStr(Form().F2OpenParam[9]), "");

    // Mode 2 plays back LookupResult as the answer, again without opening a window.
    Form().LookupMode = 2;
    Form().LookupResult = VarArrayOf({VarArrayOf({"Y2"})});
    EXPECT_TRUE(VarIdentical(Pick(), Form().LookupResult));
    EXPECT_TRUE(Answers().Prompts.empty());
}

TEST_F(PickWindows, DateWindowAnswersTheChosenDateOrNothing)
{
    // One answer serves two calls, so the second date window is cancelled and gives an empty text.
    Answers().Push(TPickKind::Date, "20240131");
    EXPECT_EQ(B().PickDate(true, "20240101"), "20240131");
    EXPECT_TRUE(VarIdentical(Answers().Prompts.back().Request, VarArrayOf({true, "20240101", DemoDatabase})));
    EXPECT_EQ(B().PickDate(false, "20240101"), ""); // cancelled
}

TEST_F(PickWindows, PhraseWindowAnswersThePhraseOrNothingWhenCancelled)
{
    Answers().Push(TPickKind::Phrase, "外观合格");
    EXPECT_EQ(B().PickPhrase("外观"), "外观合格");
    EXPECT_EQ(Answers().Prompts.back().Text, "外观");
    EXPECT_EQ(B().PickPhrase("外观"), "");
}

TEST_F(PickWindows, SpecialCharactersAnswerTheChosenCharacters)
{
    Answers().Push(TPickKind::Characters, "±");
    EXPECT_TRUE(VarIdentical(B().PickCharacters(2, false, "", "", Variant(), 0), VarArrayOf({"±"})));
    EXPECT_EQ(Answers().Prompts.back().Request.AsInteger(), 2);
    // Cancelling gives an empty Variant here, not an empty text as for dates and phrases.
    EXPECT_TRUE(B().PickCharacters(2, false, "", "", Variant(), 0).IsEmpty());
}

TEST_F(PickWindows, CalculatorAnswersTheValueOrAsksForANewerComponent)
{
    // The calculator needs no queued answer. It works out the product first: 1 + 6 is 7, not 9.
    EXPECT_EQ(B().CalcExpression("1+2*3"), "7");
    EXPECT_TRUE(Script().Shown().empty());

    // An object without the calculator leads to a message, while having no pick-window object at
    // all stays silent.
    B().PickWindow = Variant(MakeAutoObject<TOldPickWindow>());
    EXPECT_EQ(B().CalcExpression("1+2*3"), "");
    ASSERT_EQ(Script().Shown().size(), 1u);
    EXPECT_EQ(LastShown().Text, "请更新TebrolC.dll ");
    EXPECT_EQ(LastShown().Icon, TShownIcon::Error);
}

TEST_F(PickWindows, WithoutThePickWindowObjectNothingIsShown)
{
    B().PickWindow.Clear();
    // The result has been emptied and no longer holds the marker text.
    EXPECT_TRUE(Pick().IsEmpty());
    EXPECT_EQ(B().PickDate(false, "20240101"), "");
    EXPECT_EQ(B().PickPhrase("x"), "");
    EXPECT_TRUE(B().PickCharacters(2, false, "", "", Variant(), 0).IsEmpty());
    EXPECT_EQ(B().CalcExpression("1+1"), "");
    EXPECT_TRUE(Answers().Prompts.empty());
    EXPECT_TRUE(Script().Shown().empty());
}

using Rights = HostWorld;

TEST_F(Rights, EmptyRightsTextShowsTheHostsNoRightsMessage)
{
    Form().ParseRights("", "", "");
    // Fifteen ones shifted up by 15 set bits 15 to 29, which is 1073709056, so empty rights texts
    // do not give zero.
    EXPECT_EQ(Form().UserRights, ((Bit(15) - 1) << 15));
    ASSERT_EQ(Script().Shown().size(), 1u);
    EXPECT_EQ(LastShown().Text, "您没有使用本程序的权限, 请与系统管理员联系! ");
}
