// Controls: layout, inherited font and colour, visibility, handles, painting, properties by name, mouse,
// hints and dragging.
#include "UiFixture.h"

#include <functional>

#include "platform/rtl/TypInfo.h"
#include "platform/rtl/Variants.h"

namespace {

// Plays the receiving program's main window: CreateParams gives it the class name that FindWindow
// looks for, and Dispatch keeps what a WM_COPYDATA message brought so that the test can compare it
// after SendMessage returns.
class THostMainMenu : public TForm {
    DECLARE_CLASS(THostMainMenu, TForm)
public:
    explicit THostMainMenu(TComponent* owner) : TForm(owner) {}
    AnsiString Received;
    HWND Sender = 0;

    // Answers WM_COPYDATA itself and hands every other message to TForm. Without that last call
    // the form would lose its normal handling of painting, sizing and closing.
    void Dispatch(TMessage& message) override
    {
        if (message.Msg == WM_COPYDATA) {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(message.LParam);
            // The sender counts the terminating NUL in cbData, so one byte is taken off:
            // "YRUK27|MK001='A'" arrives as 17 bytes and 16 are kept. cbData must be at least 1.
            // The text is copied because lpData may be used only while the message is being
            // handled.
            Received.assign(static_cast<const char*>(data->lpData), data->cbData - 1);
            Sender = static_cast<HWND>(message.WParam);
            // SendMessage returns this value to the sender, and the test expects the 1.
            message.Result = 1;
            return;
        }
        TForm::Dispatch(message);
    }

protected:
    // The base fills the whole structure first, so only the class name differs from an ordinary
    // form's window.
    void CreateParams(TCreateParams& params) override
    {
        TForm::CreateParams(params);
        params.WinClassName = "VKT_Tarvenor_MainMenu";
    }
};

// A module window that lives beside the host's windows rather than under the application's.
class TTopLevelForm : public TForm {
    DECLARE_CLASS(TTopLevelForm, TForm)
public:
    explicit TTopLevelForm(TComponent* owner) : TForm(owner) {}

protected:
    void CreateParams(TCreateParams& params) override
    {
        TForm::CreateParams(params);
        // For a top-level window WndParent names the owner, not a containing window, so GetWindow
        // with GW_OWNER reports the desktop here instead of the application's window.
        params.WndParent = GetDesktopWindow();
    }
};

} // namespace

// Top and bottom take their strips across the full width before left gets its own, and client
// receives the rest. In 400 x 300 the left strip therefore runs from 30 to 280, not over the whole
// height.
TEST_F(UiTest, AlignedControlsShareTheClientAreaInOrder)
{
    auto form = ShownForm();
    form->SetClientSize(400, 300);
    auto* top = Add<TTestShape>(form.get(), "top");
    auto* bottom = Add<TTestShape>(form.get(), "bottom");
    auto* left = Add<TTestShape>(form.get(), "left");
    auto* client = Add<TTestShape>(form.get(), "client");
    top->SetHeight(30);
    bottom->SetHeight(20);
    left->SetWidth(50);
    top->SetAlign(alTop);
    bottom->SetAlign(alBottom);
    left->SetAlign(alLeft);
    client->SetAlign(alClient);

    EXPECT_EQ(top->BoundsRect(), Rect(0, 0, 400, 30));
    EXPECT_EQ(bottom->BoundsRect(), Rect(0, 280, 400, 300));
    EXPECT_EQ(left->BoundsRect(), Rect(0, 30, 50, 280));
    EXPECT_EQ(client->BoundsRect(), Rect(50, 30, 400, 280));

    // A new client size lays the children out again: the bottom strip, 20 high, now starts at 200
    // - 20 = 180, and that is where the client control ends.
    form->SetClientSize(500, 200);
    EXPECT_EQ(client->BoundsRect(), Rect(50, 30, 500, 180));
    // A hidden control gives up its strip, so the client control grows down to the form's edge at
    // 200.
    bottom->SetVisible(false);
    EXPECT_EQ(client->BoundsRect(), Rect(50, 30, 500, 200));
}

// The form grows by 100 across and 50 down. A control anchored only right and bottom moves by that
// much and keeps its size; one anchored on all four sides stays at its top left and stretches.
TEST_F(UiTest, AnchoredControlsKeepTheirDistanceToTheEdges)
{
    auto form = ShownForm();
    form->SetClientSize(400, 300);
    auto* button = Add<TButton>(form.get(), "btnCancel", 300, 250);
    auto* grid = Add<TTestEdit>(form.get(), "gdBody", 10, 10);
    grid->SetBounds(10, 10, 380, 200);
    // The distances to keep come from the bounds at this moment, so the anchors are set after the
    // bounds and before the resize. The button's right edge is at 375 of 400 and its bottom at 275
    // of 300, 25 from each edge.
    button->SetAnchors({akRight, akBottom});
    grid->SetAnchors({akLeft, akTop, akRight, akBottom});

    form->SetClientSize(500, 350);
    EXPECT_EQ(button->BoundsRect(), Bounds(400, 300, 75, 25));
    // The right edge goes from 390 to 490 and the bottom from 210 to 260, while left and top stay
    // at 10.
    EXPECT_EQ(grid->BoundsRect(), Rect(10, 10, 490, 260));
}

// SetClientSize sets the inner area, and Width and Height add the frame of the current border
// style: 8 and 27 for the default one, 6 and 25 for bsDialog.
TEST_F(UiTest, FormClientSizeLeavesRoomForTheFrame)
{
    Owned<TForm> form(TForm::Create(nullptr));
    form->SetClientSize(507, 341);
    EXPECT_EQ(form->Width(), 507 + 8);
    EXPECT_EQ(form->Height(), 341 + 27);
    form->SetBorderStyle(bsDialog);
    // The client size is set again after the style because the frame has changed, so the outer
    // size has to be worked out anew.
    form->SetClientSize(394, 322);
    EXPECT_EQ(form->Width(), 394 + 6);
    EXPECT_EQ(form->Height(), 322 + 25);
    TRect client;
    // Asks the window itself, so the form's own arithmetic and the window's client area must
    // agree. The form has not been shown; Handle is enough to get a window.
    GetClientRect(form->Handle(), client);
    EXPECT_EQ(client, Rect(0, 0, 394, 322));
}

TEST_F(UiTest, ParentFontAndColourFlowDownUntilAChildSetsItsOwn)
{
    auto form = ShownForm();
    auto* plain = Add<TTestEdit>(form.get(), "edPlain");
    auto* own = Add<TTestEdit>(form.get(), "edOwn");
    // Changing the child's font directly ends its link to the parent's font, so the form's later
    // changes pass it by.
    own->Font()->SetName("Tahoma");
    EXPECT_FALSE(own->ParentFont());

    form->Font()->SetName("宋体");
    form->Font()->SetHeight(-13);
    form->SetColor(clInfoBk);
    EXPECT_EQ(plain->Font()->Name(), "宋体");
    EXPECT_EQ(plain->Font()->Height(), -13);
    EXPECT_TRUE(plain->ParentFont());
    EXPECT_EQ(own->Font()->Name(), "Tahoma");
    EXPECT_EQ(plain->Color(), clInfoBk);

    // Restoring the link takes over the parent's current font at once and drops Tahoma; no further
    // change of the form's font is needed.
    own->SetParentFont(true);
    EXPECT_EQ(own->Font()->Name(), "宋体");
}

// Visible is the control's own flag, while Showing also needs every ancestor to be visible. The
// edit is therefore Visible but not Showing until the form is shown.
TEST_F(UiTest, ShowingNeedsEveryParentVisible)
{
    Owned<TForm> form(TForm::Create(nullptr));
    auto* panel = Add<TTestEdit>(form.get(), "pnl");
    auto* edit = Add<TTestEdit>(panel, "ed");
    EXPECT_TRUE(edit->Visible());
    EXPECT_FALSE(edit->Showing());
    form->Show();
    EXPECT_TRUE(edit->Showing());
    EXPECT_TRUE(IsWindowVisible(edit->Handle()));
    // Hiding the control in the middle leaves the edit's own flag alone, yet its window stops
    // being visible and it can no longer take the focus.
    panel->Hide();
    EXPECT_FALSE(edit->Showing());
    EXPECT_FALSE(IsWindowVisible(edit->Handle()));
    EXPECT_FALSE(edit->CanFocus());
}

TEST_F(UiTest, HandlesAreIntegerIdsThatTravelInVariants)
{
    auto form = ShownForm();
    auto* edit = Add<TTestEdit>(form.get(), "edCode");
    // The handle passes through an Integer on its way into the Variant and back, so its value has
    // to fit one. FindControl then leads from the number back to the same control object.
    const Variant carried(static_cast<Integer>(edit->Handle()));
    const HWND handle = static_cast<HWND>(carried.AsInteger());
    EXPECT_EQ(FindControl(handle), edit);
    edit->SetText("MK001");
    EXPECT_EQ(GetWindowText(handle), "MK001");
    EXPECT_EQ(GetParent(handle), form->Handle());

    // A window gone leaves its id invalid; messages to it go nowhere.
    form.reset();
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_FALSE(PostMessage(handle, WM_USER, 0, 0));
    EXPECT_EQ(SendMessage(handle, WM_GETTEXTLENGTH, 0, 0), 0);
}

TEST_F(UiTest, FindWindowLocatesATopLevelWindowByClassNameForCopyData)
{
    auto host = ShownForm<THostMainMenu>("主菜单");
    auto module = ShownForm();
    const HWND found = FindWindow("VKT_Tarvenor_MainMenu", "");
    // Stops the test here on a mismatch, since a message sent to some other window would make the
    // checks below meaningless.
    ASSERT_EQ(found, host->Handle());
    EXPECT_EQ(FindWindow("No_Such_Class", ""), 0u);

    const AnsiString link = "YRUK27|MK001='A'";
    COPYDATASTRUCT data;
    // The terminating NUL is sent along and counted; Dispatch takes the same one byte off again.
    data.cbData = static_cast<DWORD>(link.size() + 1);
    data.lpData = link.c_str();
    // SendMessage returns only after the receiver has handled the message, so pointers to the
    // local data and link stay valid throughout. The WParam carries the sender's handle, which the
    // host stores in Sender.
    EXPECT_EQ(SendMessage(found, WM_COPYDATA, module->Handle(), reinterpret_cast<LPARAM>(&data)), 1);
    EXPECT_EQ(host->Received, link);
    EXPECT_EQ(host->Sender, module->Handle());
}

// Compares the owner of a window whose CreateParams was overridden with that of a plain form,
// which belongs to the application's window.
TEST_F(UiTest, CreateParamsMayMakeTheDesktopTheOwner)
{
    auto module = ShownForm<TTopLevelForm>();
    auto plain = ShownForm();
    EXPECT_EQ(GetWindow(module->Handle(), GW_OWNER), GetDesktopWindow());
    EXPECT_EQ(GetWindow(plain->Handle(), GW_OWNER), Application->Handle());
}

TEST_F(UiTest, InvalidateIsCountedAndPaintsWhenTheQueueEmpties)
{
    auto form = ShownForm();
    auto* shape = Add<TTestShape>(form.get(), "shape");
    // Takes the paints still owed from showing the form, so that the counts read next are a steady
    // base.
    Application->ProcessMessages();
    const Integer paints = shape->PaintCount();
    const Integer invalidates = shape->InvalidateCount();

    shape->Invalidate();
    EXPECT_EQ(shape->InvalidateCount(), invalidates + 1);
    // Invalidate only marks the shape as needing paint. The count stays put until the queue is
    // processed.
    EXPECT_EQ(shape->PaintCount(), paints);
    Application->ProcessMessages();
    EXPECT_EQ(shape->PaintCount(), paints + 1);

    shape->Repaint(); // at once
    EXPECT_EQ(shape->PaintCount(), paints + 2);
    shape->SetVisible(false);
    // Repainting the parent skips a hidden child, so the shape's count stays at two above the
    // base.
    form->Repaint();
    EXPECT_EQ(shape->PaintCount(), paints + 2);
}

TEST_F(UiTest, PublishedPropertiesAreSetByName)
{
    Owned<TForm> form(TForm::Create(nullptr));
    auto* button = Add<TButton>(form.get(), "btnOK");
    // Property names match without regard to case: "caption" reaches Caption.
    SetPropValue(form.get(), "caption", Variant("检验水准"));
    // A dotted name first fetches the Font object and then sets the property on it, so the form's
    // own font changes in place.
    SetOrdProp(form.get(), "Font.Color", clRed);
    SetPropValue(form.get(), "Font.Charset", Variant(134));
    SetPropValue(form.get(), "KeyPreview", Variant(true));
    Integer handPoint = 0;
    // Turns the identifier into its number through the function registered for TCursor. The
    // assertion matters because handPoint would otherwise keep its 0 and the wrong cursor would be
    // set.
    ASSERT_TRUE(FindIdentToInt(TypeInfo<TCursor>())("crHandPoint", handPoint));
    SetOrdProp(button, "Cursor", handPoint);
    SetPropValue(button, "Caption", Variant("确定(&O)"));
    SetPropValue(button, "TabOrder", Variant(0));
    SetPropValue(button, "Visible", Variant(false));

    EXPECT_EQ(form->Caption(), "检验水准");
    EXPECT_EQ(form->Font()->Color(), clRed);
    EXPECT_EQ(form->Font()->Charset(), GB2312_CHARSET);
    EXPECT_TRUE(form->KeyPreview);
    EXPECT_EQ(button->Cursor(), crHandPoint);
    EXPECT_EQ(button->Caption(), "确定(&O)");
    EXPECT_FALSE(button->Visible());
    AnsiString cursorName;
    // The way back, from number to identifier, with the type taken from the property's own
    // description instead of being named in the code.
    ASSERT_TRUE(FindIntToIdent(GetPropInfo(button, "Cursor")->PropType())(button->Cursor(), cursorName));
    EXPECT_EQ(cursorName, "crHandPoint");
    // An enumerated property reads as its identifier, not as a number.
    EXPECT_EQ(GetPropValue(form.get(), "BorderStyle").AsString(), "bsSizeable");
    EXPECT_TRUE(IsPublishedProp(button, "Font"));
    EXPECT_FALSE(IsPublishedProp(button, "ImeName"));
}

// A left click runs as down, click, up: OnClick fires on the release but ahead of OnMouseUp. The
// log holds this order as text, with coordinates relative to the shape.
TEST_F(UiTest, ClickFiresBetweenMouseDownAndMouseUp)
{
    auto form = ShownForm();
    auto* shape = Add<TTestShape>(form.get(), "shape", 10, 10);
    std::vector<std::string> log;
    shape->OnMouseDown = [&](TObject*, TMouseButton, TShiftState shift, Integer x, Integer y) {
        log.push_back("down " + std::to_string(x) + "," + std::to_string(y) + (shift.Contains(ssShift) ? " shift" : ""));
    };
    shape->OnClick = [&](TObject*) { log.push_back("click"); };
    shape->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, Integer, Integer) { log.push_back("up"); };
    bool popupAsked = false;
    shape->OnContextPopup = [&](TObject*, TPoint, bool& handled) {
        popupAsked = true;
        // Marks the request as dealt with by the handler.
        handled = true;
    };

    ClickControlAt(shape, Point(5, 6), mbLeft, {ssShift});
    EXPECT_EQ(log, (std::vector<std::string>{"down 5,6 shift", "click", "up"}));
    // A right click asks for a context popup. The log is not compared again after this.
    ClickControl(shape, mbRight);
    EXPECT_TRUE(popupAsked);
}

TEST_F(UiTest, ClicksDoNotReachAFormBehindAModalOne)
{
    auto owner = ShownForm();
    auto* button = Add<TButton>(owner.get(), "btnBehind", 10, 10);
    Integer clicks = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    Owned<TForm> dialog(TForm::Create(nullptr));
    dialog->SetBounds(600, 500, 100, 100);
    // Queued before ShowModal, because that call returns only once ModalResult is set. The action
    // runs inside the modal loop, while the owner form must not take the click.
    Script().Act([&](TCustomForm& shown) {
        ClickControl(button);
        shown.ModalResult = mrOk;
    });
    dialog->ShowModal();
    EXPECT_EQ(clicks, 0);
    // The same click counts once the dialog has closed, which shows that the button works and only
    // the modal state held the first one back.
    ClickControl(button);
    EXPECT_EQ(clicks, 1);
}

// Pressing on the grid moves the focus there, OnEnter opens a modal form, and that form's loop
// takes the queued release before the press is delivered. The grid must then neither see a press
// without its release nor keep the mouse captured.
TEST_F(UiTest, AClickWhoseReleaseAWindowTookOnTheWayInLeavesTheMouseFree)
{
    auto form = ShownForm();
    auto* header = Add<TTestEdit>(form.get(), "edCode", 10, 10);
    auto* grid = Add<TTestEdit>(form.get(), "gdBody", 10, 100);
    auto* remark = Add<TTestEdit>(form.get(), "edRemark", 200, 10);
    // The focus has to start elsewhere, or pressing on the grid would not enter it and OnEnter
    // would not run.
    header->SetFocus();
    Owned<TForm> message(TForm::Create(nullptr));
    message->SetBounds(600, 500, 100, 100);
    grid->OnEnter = [&](TObject*) {
        // Queued just before ShowModal, so the message closes itself as soon as its loop runs.
        Script().Act([](TCustomForm& shown) { shown.ModalResult = mrOk; });
        message->ShowModal();
    };
    Integer presses = 0;
    grid->OnMouseDown = [&](TObject*, TMouseButton, TShiftState, Integer, Integer) { ++presses; };

    const TPoint at = grid->ClientToScreen(Point(5, 5));
    // Press and release are both queued before any processing, so the release is already waiting
    // when the modal loop starts.
    PostMouseInput(WM_LBUTTONDOWN, at);
    PostMouseInput(WM_LBUTTONUP, at);
    Application->ProcessMessages();
    EXPECT_TRUE(grid->Focused());
    EXPECT_EQ(presses, 0) << "the press whose release the message took does not reach the grid";
    // A capture left behind would send the following clicks to the grid wherever they were made.
    EXPECT_EQ(GetCaptureControl(), nullptr);

    // Cleared so that entering the grid again below opens no second message. This time its press
    // arrives and is counted.
    grid->OnEnter = nullptr;
    ClickControl(remark);
    EXPECT_TRUE(remark->Focused()) << "the next click goes where it is made";
    ClickControl(grid);
    EXPECT_EQ(presses, 1);
}

TEST_F(UiTest, AutomaticDragDropsOnAControlThatAccepts)
{
    auto form = ShownForm();
    auto* source = Add<TTestEdit>(form.get(), "lstFields", 10, 10);
    auto* target = Add<TTestEdit>(form.get(), "lstOrder", 200, 10);
    auto* refusing = Add<TTestEdit>(form.get(), "edOther", 10, 100);
    // With dmAutomatic the press itself begins the drag; no handler has to start it.
    source->SetDragMode(dmAutomatic);
    std::vector<std::string> log;
    target->OnDragOver = [&](TObject*, TObject* from, Integer, Integer, TDragState state, bool& accept) {
        // Whether a drop is allowed is decided on each drag-over call. Only a drag that came from
        // source is accepted here.
        accept = from == source;
        log.push_back(state == dsDragEnter ? "enter" : state == dsDragMove ? "move" : "leave");
    };
    target->OnDragDrop = [&](TObject*, TObject* from, Integer x, Integer y) {
        log.push_back("drop " + std::to_string(x) + "," + std::to_string(y) + (from == source ? " from source" : ""));
    };
    refusing->OnDragOver = [](TObject*, TObject*, Integer, Integer, TDragState, bool& accept) { accept = false; };
    TObject* endedOn = nullptr;
    source->OnEndDrag = [&](TObject*, TObject* on, Integer, Integer) { endedOn = on; };

    PostMouseInput(WM_LBUTTONDOWN, source->ClientToScreen(Point(5, 5)));
    Application->ProcessMessages();
    EXPECT_TRUE(source->Dragging());
    // The first move onto the target reports enter and the second, within it, reports move. The
    // release then drops at 6,7 with no leave in between.
    PostMouseInput(WM_MOUSEMOVE, target->ClientToScreen(Point(3, 4)));
    PostMouseInput(WM_MOUSEMOVE, target->ClientToScreen(Point(6, 7)));
    PostMouseInput(WM_LBUTTONUP, target->ClientToScreen(Point(6, 7)));
    Application->ProcessMessages();

    EXPECT_EQ(log, (std::vector<std::string>{"enter", "move", "drop 6,7 from source"}));
    EXPECT_EQ(endedOn, target);
    EXPECT_FALSE(source->Dragging());

    // Dropped where nobody accepts: the drag ends on nothing.
    PostMouseInput(WM_LBUTTONDOWN, source->ClientToScreen(Point(5, 5)));
    PostMouseInput(WM_MOUSEMOVE, refusing->ClientToScreen(Point(3, 3)));
    PostMouseInput(WM_LBUTTONUP, refusing->ClientToScreen(Point(3, 3)));
    Application->ProcessMessages();
    // The first drag left endedOn pointing to target, so null here shows that OnEndDrag ran again
    // and named no target.
    EXPECT_EQ(endedOn, nullptr);
}

TEST_F(UiTest, HintShowsAfterThePauseOnTheInjectedClock)
{
    // The part before the bar is the short hint, shown beside the mouse, and the part after it the
    // long one. Text without a bar serves as both.
    EXPECT_EQ(GetShortHint("Save|Saves the document"), "Save");
    EXPECT_EQ(GetLongHint("Save|Saves the document"), "Saves the document");
    EXPECT_EQ(GetLongHint("Save"), "Save");

    SetClockForTesting(EncodeDateTime(2024, 5, 6, 8, 0, 0, 0));
    auto form = ShownForm();
    auto* shape = Add<TTestShape>(form.get(), "shape", 10, 10);
    shape->SetHint("Save|Saves the document");
    shape->SetShowHint(true);
    AnsiString asked;
    // The init capture saves the old procedure before the new one is assigned. Passing each
    // message on to it keeps the shape working while the test reads the hint text on its way.
    shape->WindowProc = [&, inherited = shape->WindowProc](TMessage& message) {
        if (message.Msg == CM_HINTSHOW)
            asked = reinterpret_cast<THintInfo*>(message.LParam)->HintStr;
        inherited(message);
    };

    MoveMouseTo(shape, Point(5, 5));
    // The long hint is set as soon as the mouse arrives; only the hint window waits for the pause.
    EXPECT_EQ(Application->Hint(), "Saves the document");
    Application->HandleMessage();
    EXPECT_FALSE(Application->HintShowing());

    // One second later on the injected clock is past the pause, so the timer is due and the next
    // HandleMessage shows the hint.
    SetClockForTesting(EncodeDateTime(2024, 5, 6, 8, 0, 1, 0));
    Application->HandleMessage();
    EXPECT_TRUE(Application->HintShowing());
    EXPECT_EQ(asked, "Save");
    EXPECT_EQ(Application->CurrentHint().HintControl, shape);
    EXPECT_EQ(Application->CurrentHint().CursorPos, Point(5, 5));

    ClickControl(shape);
    EXPECT_FALSE(Application->HintShowing());
}

// The hint's pauses run on the event loop's timers; the tests move the injected clock and let the loop run.
class HintTiming : public UiTest {
protected:
    // The clock is set before the form exists, so that no timer starts from another time. Each
    // shape's hint is its own name, which lets Shown tell which control the hint belongs to.
    void SetUp() override
    {
        UiTest::SetUp();
        SetClockForTesting(start);
        form = ShownForm();
        save = Add<TTestShape>(form.get(), "save", 10, 10);
        open = Add<TTestShape>(form.get(), "open", 60, 10);
        for (auto* shape : {save, open}) {
            shape->SetHint(shape->Name());
            shape->SetShowHint(true);
        }
    }
    // Lets ms pass on the clock and the loop take what fell due.
    void After(int ms)
    {
        // Time is summed up from start, so steps add exactly: After(499) and After(1) put the
        // clock at 500 ms. The clock moves before the messages are processed, because timers are
        // judged against it at that point.
        elapsed += ms;
        SetClockForTesting(IncMilliSecond(start, elapsed));
        Application->ProcessMessages();
    }
    // An empty result means that no hint is showing, so one comparison checks both the visibility
    // and the text.
    AnsiString Shown() const
    {
        return Application->HintShowing() ? Application->CurrentHint().HintStr : AnsiString();
    }

    const TDateTime start = EncodeDateTime(2024, 5, 6, 8, 0, 0, 0);
    int elapsed = 0;
    Owned<TForm> form;
    TTestShape* save = nullptr;
    TTestShape* open = nullptr;
};

TEST_F(HintTiming, AppearsAfterHintPauseAndHidesAfterHintHidePause)
{
    // The steps below are built on these two defaults, so a changed default stops the test here
    // instead of failing somewhere less clear.
    ASSERT_EQ(Application->HintPause, 500);
    ASSERT_EQ(Application->HintHidePause, 2500);
    MoveMouseTo(save, Point(5, 5));
    // The limits are tested to the millisecond: nothing at 499 and the hint at 500, then still
    // there after 2499 more and gone after 2500.
    After(499);
    EXPECT_EQ(Shown(), "");
    After(1);
    EXPECT_EQ(Shown(), "save");
    After(2499);
    EXPECT_EQ(Shown(), "save");
    After(1);
    EXPECT_EQ(Shown(), "") << "the hint hides by itself";
    After(5000);
    EXPECT_EQ(Shown(), "") << "and stays away while the mouse stays";
    MoveMouseTo(open, Point(5, 5));
    After(500);
    EXPECT_EQ(Shown(), "open");
}

TEST_F(HintTiming, MovingToAnotherControlRestartsThePause)
{
    MoveMouseTo(save, Point(5, 5));
    After(400);
    MoveMouseTo(open, Point(5, 5));
    // 800 ms have passed since the mouse came to save but only 400 since it came to open. The next
    // 100 complete the 500 for open.
    After(400);
    EXPECT_EQ(Shown(), "") << "the pause counts from the move";
    After(100);
    EXPECT_EQ(Shown(), "open");
    // From a hint shown to the next control the short pause applies, and the hide pause starts again.
    After(2000);
    // Only 2000 of the 2500 ms have gone by, so open's hint is still showing when the mouse moves
    // on. The move hides it at once, and the short pause replaces the full one.
    MoveMouseTo(save, Point(5, 5));
    EXPECT_EQ(Shown(), "");
    After(Application->HintShortPause);
    EXPECT_EQ(Shown(), "save");
    // Had open's hide pause simply run on, the hint would have gone about 500 ms after the move.
    // It lasts because save's own 2500 ms began when it appeared.
    After(2499);
    EXPECT_EQ(Shown(), "save");
}

TEST_F(HintTiming, AHintHidePauseChangedByTheControlHolds)
{
    // CM_HINTSHOW carries the hint's settings for the control to alter before the hint appears.
    // The change to HideTimeout is made before the message goes on, and 100 ms then suffice to
    // hide the hint instead of 2500.
    save->WindowProc = [inherited = save->WindowProc](TMessage& message) {
        if (message.Msg == CM_HINTSHOW)
            reinterpret_cast<THintInfo*>(message.LParam)->HideTimeout = 100;
        inherited(message);
    };
    MoveMouseTo(save, Point(5, 5));
    After(500);
    EXPECT_EQ(Shown(), "save");
    After(100);
    EXPECT_EQ(Shown(), "");
}

// What ends a hint, shown or still waiting for its pause: a press, a key, the mouse leaving the windows, another
// window opened or activated. It comes again only when the mouse comes to the control anew.
TEST_F(HintTiming, APressAKeyALeaveOrAnotherWindowEndsTheHintUntilTheMouseComesAnew)
{
    // Each case ends the hint in its own way through End. The flag then tells whether a further
    // move on save still counts as the same stay, which brings no hint, or as a new arrival.
    struct TCase {
        const char* Name;
        std::function<void()> End;
        bool MouseStillOnTheControl; // a move on the control is not a move anew
    };
    const TCase cases[] = {
        {"click", [this] { ClickControl(save); }, true},
        {"right click", [this] { ClickControl(save, mbRight); }, true},
        {"key", [] { PressKey(VK_DOWN); }, true},
        {"mouse left the windows",
         [this] {
             // After this message the mouse counts as being over no control, so even a small move
             // on save is a new arrival and brings the hint back. That is why this case carries
             // false.
             PostMessage(form->Handle(), WM_MOUSELEAVE, 0, 0);
             Application->ProcessMessages();
         },
         false},
        {"modal window",
         [] {
             auto dialog = ShownForm("Dialog");
             // Reports the start and end of a modal state directly, without running a modal loop,
             // so no scripted answer is needed.
             Application->ModalStarted(dialog.get());
             Application->ModalFinished(dialog.get());
         },
         true},
        {"another window activated",
         [this] {
             auto other = ShownForm("Other");
             SetActiveWindow(other->Handle());
             Application->ProcessMessages();
             // The other window is freed and the form made active again, so that the moves after
             // End find it as they do in the other cases.
             other.reset();
             SetActiveWindow(form->Handle());
         },
         true},
    };
    for (const TCase& c : cases) {
        // 200 ms falls inside the 500 ms pause, so the hint is still waiting; at 500 ms it is
        // already shown. Every way of ending is tried in both states.
        for (const int pause : {200, 500}) {
            SCOPED_TRACE(std::string(c.Name) + (pause < 500 ? ", hint waiting" : ", hint shown"));
            // Shows open's hint and lets it run out before the mouse goes to save. A hint left
            // from the round before would otherwise bring in the short pause and upset the timing.
            MoveMouseTo(open, Point(5, 5));
            After(Application->HintPause);
            After(Application->HintHidePause); // no hint showing: the next one waits the whole pause
            MoveMouseTo(save, Point(5, 5));
            After(pause);
            EXPECT_EQ(Shown(), pause < 500 ? "" : "save");
            c.End();
            EXPECT_EQ(Shown(), "");
            // In the waiting case 300 ms of the pause were left. A timer still running would fall
            // due in this jump and show the hint.
            After(3000);
            EXPECT_EQ(Shown(), "") << "the pause that was running does not show it";
            MoveMouseTo(save, Point(6, 6));
            After(600);
            EXPECT_EQ(Shown(), c.MouseStillOnTheControl ? "" : "save") << "a move on the same control";
            // Going to another control and back makes the arrival new in every case, including
            // those where the mouse had stayed on save.
            MoveMouseTo(open, Point(5, 5));
            MoveMouseTo(save, Point(5, 5));
            // Long enough for either pause: the short one if save's hint was still showing, or the
            // full 500 ms if none was.
            After(Application->HintShortPause + 500);
            EXPECT_EQ(Shown(), "save") << "the mouse came to the control anew";
        }
    }
}

TEST_F(UiTest, TimersFireWhenDueOncePerPeriodUntilKilledOrTheirWindowGoes)
{
    const TDateTime start = EncodeDateTime(2024, 5, 6, 8, 0, 0, 0);
    SetClockForTesting(start);
    std::vector<WPARAM> fired;
    // The window has no control behind it; the lambda is its whole message procedure and notes the
    // id of each timer that fires.
    const HWND window = AllocateHWnd([&](TMessage& message) {
        if (message.Msg == WM_TIMER)
            fired.push_back(message.WParam);
    });
    // -1 means that no timer is set. The same value is used below to show that the window's timers
    // are gone.
    EXPECT_EQ(NextTimerDue(), -1);
    SetTimer(window, 7, 200);
    SetTimer(window, 8, 500);
    EXPECT_EQ(NextTimerDue(), 200);
    Application->ProcessMessages();
    EXPECT_TRUE(fired.empty());
    // After 1000 ms timer 7 has fallen due five times and timer 8 twice, yet each is delivered
    // once.
    SetClockForTesting(IncMilliSecond(start, 1000));
    EXPECT_TRUE(WaitMessage()) << "a timer due is something to take";
    Application->ProcessMessages();
    EXPECT_EQ(fired, (std::vector<WPARAM>{7, 8})) << "a timer that fell due several times fires once";
    EXPECT_EQ(NextTimerDue(), 200);
    EXPECT_TRUE(KillTimer(window, 7));
    // Killing a timer that no longer exists returns false and does no harm to timer 8, which is
    // still running.
    EXPECT_FALSE(KillTimer(window, 7));
    // Timer 8 has not been killed, so it must disappear together with its window.
    DeallocateHWnd(window);
    EXPECT_EQ(NextTimerDue(), -1) << "the window's timers went with it";
}

TEST_F(UiTest, TickCountFollowsTheInjectedClock)
{
    SetClockForTesting(EncodeDateTime(2024, 5, 6, 8, 0, 0, 0));
    const DWORD start = GetTickCount();
    SetClockForTesting(EncodeDateTime(2024, 5, 6, 8, 0, 2, 500));
    // Only the difference is checked, since the count's starting value does not matter. Unsigned
    // subtraction stays right even if the count wraps between the two readings.
    EXPECT_EQ(GetTickCount() - start, 2500u);
}

// The scripted user keeps a beep in the same list as dialogs, so a test can check for one without
// any sound.
TEST_F(UiTest, BeepsAreRecordedByTheUser)
{
    for (int i = 0; i < 3; ++i)
        MessageBeep(0);
    ASSERT_EQ(Script().Shown().size(), 3u);
    EXPECT_EQ(Script().Shown()[2].Kind, TShownKind::Beep);
}

TEST_F(UiTest, CursorComesFromTheControlUnderTheMouseUnlessTheScreenSetsOne)
{
    auto form = ShownForm();
    auto* shape = Add<TTestShape>(form.get(), "shape", 10, 10);
    auto* edit = Add<TTestEdit>(form.get(), "edCode", 100, 10);
    shape->SetCursor(crHandPoint);
    MoveMouseTo(shape, Point(1, 1));
    EXPECT_EQ(Screen->ShownCursor(), crHandPoint);
    MoveMouseTo(edit, Point(1, 1));
    // Neither the edit nor the form has set a cursor yet, so the plain arrow is shown.
    EXPECT_EQ(Screen->ShownCursor(), crArrow);
    form->SetCursor(crHelp); // a child without its own cursor shows its parent's
    MoveMouseTo(edit, Point(2, 2));
    EXPECT_EQ(Screen->ShownCursor(), crHelp);

    // A cursor set on the screen takes precedence over the one of the control under the mouse.
    Screen->SetCursor(crHourGlass);
    EXPECT_EQ(Screen->ShownCursor(), crHourGlass);
    // Starts at a value the check does not expect, so crDefault below also shows that the action
    // ran.
    TCursor inside = crNone;
    Owned<TForm> dialog(TForm::Create(nullptr));
    Script().Act([&](TCustomForm& shown) {
        inside = Screen->Cursor();
        shown.ModalResult = mrOk;
    });
    dialog->ShowModal();
    // A modal form runs with the screen's cursor put back to default, and the hourglass returns
    // when it closes.
    EXPECT_EQ(inside, crDefault);
    EXPECT_EQ(Screen->Cursor(), crHourGlass);
    // With the screen's own cursor gone, the control under the mouse decides again. The mouse is
    // still over the edit, which shows the form's crHelp.
    Screen->SetCursor(crDefault);
    EXPECT_EQ(Screen->ShownCursor(), crHelp);
}

TEST_F(UiTest, AClickElsewhereTellsTheActiveControlToCancelWhatItHasOpen)
{
    auto form = ShownForm();
    auto* edit = Add<TTestEdit>(form.get(), "edCode");
    auto* shape = Add<TTestShape>(form.get(), "shape", 10, 40);
    edit->SetFocus();
    TObject* cancelledBy = nullptr;
    edit->WindowProc = [&, inherited = edit->WindowProc](TMessage& message) {
        // The message goes to the active control although the click was made elsewhere. Its LParam
        // holds the clicked control, so the receiver can tell a click on itself from one outside.
        if (message.Msg == CM_CANCELMODE)
            cancelledBy = reinterpret_cast<TControl*>(message.LParam);
        inherited(message);
    };
    ClickControl(shape);
    EXPECT_EQ(cancelledBy, shape);
}

TEST_F(UiTest, FreeingTheFocusedControlLeavesNoDanglingActiveControl)
{
    auto form = ShownForm();
    auto* first = Add<TTestEdit>(form.get(), "edFirst");
    // A second control able to take the focus is present, which shows that freeing the first does
    // not pass the focus on to it.
    Add<TTestEdit>(form.get(), "edSecond");
    first->SetFocus();
    EXPECT_EQ(Screen->ActiveControl(), first);
    first->Free();
    EXPECT_EQ(form->ActiveControl(), nullptr);
    EXPECT_EQ(Screen->ActiveControl(), form.get()); // the form keeps the focus itself
    EXPECT_TRUE(form->Focused());
}

TEST_F(UiTest, ParentReflectsAChildsCommandBackToIt)
{
    auto form = ShownForm();
    auto* edit = Add<TTestEdit>(form.get(), "edCode");
    Word notified = 0;
    edit->WindowProc = [&, inherited = edit->WindowProc](TMessage& message) {
        // The form finds the child by the handle in LParam and sends the command back as
        // CN_COMMAND. The notification code travels in the high word of WParam, where MakeWParam
        // put it.
        if (message.Msg == CN_COMMAND)
            notified = message.WParamHi();
        inherited(message);
    };
    // As an edit tells its parent that its text changed.
    SendMessage(form->Handle(), WM_COMMAND, MakeWParam(0, EN_CHANGE), static_cast<LPARAM>(edit->Handle()));
    EXPECT_EQ(notified, EN_CHANGE);
}

TEST_F(UiTest, WindowTextTravelsThroughTextMessages)
{
    auto form = ShownForm();
    auto* edit = Add<TTestEdit>(form.get(), "edCode");
    const char text[] = "ML002";
    SendMessage(edit->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_EQ(edit->Text(), "ML002");
    // Four bytes hold three characters and the NUL, so "ML002" is cut to "ML0". The result, 3,
    // leaves the NUL out, while WM_GETTEXTLENGTH reports the full 5.
    char buffer[4] = {};
    EXPECT_EQ(SendMessage(edit->Handle(), WM_GETTEXT, sizeof(buffer), reinterpret_cast<LPARAM>(buffer)), 3);
    EXPECT_STREQ(buffer, "ML0");
    EXPECT_EQ(SendMessage(edit->Handle(), WM_GETTEXTLENGTH, 0, 0), 5);
}
