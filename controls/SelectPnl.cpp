/*
 * Builds the panel's inner controls, chooses between the range page and the list page, and places
 * everything by calculation. The constructor creates the controls, hooks their events, then sets
 * visibility and lays out. Later the setters that affect the shape store their value and call
 * Layout, which works out the bounds afresh from the style, the user's choice, the direction and
 * whether the look-up buttons are shown. Both pages fill the same rectangle, so visibility and
 * stacking order decide which one is seen. Size changes lead back into Layout through Resize, and
 * a flag drops the nested calls.
 */
#include "controls/SelectPnl.h"

#include "controls/Publishing.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>

using namespace SelectPnl;

namespace {

// LayoutList stacks three of these buttons, 3 * 23 = 69, so a list page lower than 69 cuts off the
// clear button.
constexpr Integer kButtonSide = 23;
// Two edits take 48 of the page height in the vertical layout; what is left becomes the gaps.
constexpr Integer kEditHeight = 24;
constexpr Integer kDeleteGlyph = 47;
constexpr Integer kClearGlyph = 4;

// The height of a caption as the font draws it (an empty caption is as high as any line).
Integer TextHeightOf(const TFont* font, const AnsiString& text)
{
    return MeasureText(font, text.empty() ? AnsiString("0") : text).cy;
}

// The first position past the control: Left 2 and Width 12 give 14.
Integer RightOf(const TControl* control)
{
    return control->Left() + control->Width();
}

Integer BottomOf(const TControl* control)
{
    return control->Top() + control->Height();
}

// Line index of the words, or the first line when the list is shorter; empty for an empty list.
AnsiString WordLine(const TStrings* words, Integer index)
{
    // Must come before the min below, which would give index -1 for an empty list.
    if (words->Count() == 0)
        return {};
    // With a single line, index 1 becomes 0, so the vertical layout shows the horizontal caption.
    return words->Strings(std::min(index, words->Count() - 1));
}

// Sets every control inside parent, at any depth, to enabled.
void EnableInside(TWinControl* parent, bool enabled)
{
    // The state is set without regard to what it was: a control disabled on its own comes back
    // enabled when the panel is enabled.
    for (Integer i = 0; i < parent->ControlCount(); ++i) {
        TControl* control = parent->Controls(i);
        control->SetEnabled(enabled);
        // Only windowed controls hold children, so labels and speed buttons end the descent.
        if (auto* inner = dynamic_cast<TWinControl*>(control))
            EnableInside(inner, enabled);
    }
}

} // namespace

// ---- TToskMaskEdit, TToskListView ---------------------------------------------------------------------------------

void TToskMaskEdit::Change()
{
    // Skips the inherited notification; SetEditMask raises the flag while it swaps texts in the
    // start edit.
    if (NoChangeNotify)
        return;
    TMaskEdit::Change();
}

void TToskListView::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y)
{
    if (button == mbLeft) {
        if (CanFocus() && !Focused())
            SetFocus();
        // Asked again because SetFocus may not succeed. Returning here keeps the inherited
        // handling from acting on the click; other buttons go straight to it.
        if (!Focused())
            return;
    }
    TListView::MouseDown(button, shift, x, y);
}

// ---- Construction -------------------------------------------------------------------------------------------------

TSelectPanel::TSelectPanel(TComponent* owner)
    : TCustomGroupBox(owner), m_hintWord("区间选择"), m_beginWords(TStringList::Create()),
      m_finalWords(TStringList::Create()), m_childHints(TStringList::Create()),
      m_columnCaptions(TStringList::Create())
{
    // This may already bring a Resize, which Layout ignores because ValueList is still null.
    SetBounds(0, 0, 353, 45);
    m_beginWords->SetText("起\r\n起\r\n");
    m_finalWords->SetText("止\r\n止\r\n");
    // Not applied now: a panel made by code keeps empty inner hints until the list is first changed.
    m_childHints->SetText("用户自定输入方式\r\n区间选择-起始信息\r\n区间选择-起始信息开窗\r\n区间选择-截止信息\r\n"
                          "区间选择-截止信息开窗\r\n多选-己选择的信息\r\n多选-信息开窗\r\n多选-删除一笔信息\r\n"
                          "多选-删除己选信息\r\n");
    // The controls must exist before BindEvents, which writes into them.
    BuildControls();
    BindEvents();
    m_beginWords->OnChange = [this](TObject*) { WordsChanged(m_beginWords.get(), StartLabel); };
    m_finalWords->OnChange = [this](TObject*) { WordsChanged(m_finalWords.get(), EndLabel); };
    m_childHints->OnChange = [this](TObject*) { ApplyChildHints(); };
    UpdateVisibility();
    Layout();
}

TSelectPanel::~TSelectPanel()
{
    // The handlers capture this, so they are taken off before the panel's parts go away.
    m_beginWords->OnChange = nullptr;
    m_finalWords->OnChange = nullptr;
    m_childHints->OnChange = nullptr;
}

void TSelectPanel::BuildControls()
{
    // Returns the pointer with its own type, so creation, naming and parenting fit in one
    // assignment without a cast.
    auto place = [this](auto* control, const char* name, TWinControl* parent) {
        control->SetName(name);
        control->SetParent(parent);
        return control;
    };
    auto page = [&](const char* name) {
        TPanel* panel = place(TPanel::Create(this), name, this);
        panel->SetBevelOuter(bvNone);
        panel->SetBevelInner(bvNone);
        panel->SetCaption(" ");
        return panel;
    };
    auto button = [&](auto* speedButton, const char* name, TWinControl* parent) {
        place(speedButton, name, parent);
        speedButton->SetFlat(true);
        // The size is settled here; the layout methods move the buttons but pass their width and
        // height back unchanged.
        speedButton->SetBounds(0, 0, kButtonSide, kButtonSide);
        return speedButton;
    };

    ChoiceCheckBox = place(TToskCheckBox::Create(this), "ChoiceCheckBox", this);
    ChoiceCheckBox->SetCaption(m_hintWord);
    ChoiceCheckBox->SetLeft(16);
    ChoiceCheckBox->SetTop(17);
    // The box shows the choice the panel holds: checked is the range.
    ChoiceCheckBox->SetChecked(m_userChoice);

    RangePage = page("RangePage");
    StartLabel = place(TLabel::Create(this), "StartLabel", RangePage);
    EndLabel = place(TLabel::Create(this), "EndLabel", RangePage);
    StartValueEdit = place(TToskMaskEdit::Create(this), "StartValueEdit", RangePage);
    StartValueEdit->SetHeight(kEditHeight);
    EndValueEdit = place(TToskMaskEdit::Create(this), "EndValueEdit", RangePage);
    // The layouts read the edits' height back and never change it, so both rows stay equally high.
    EndValueEdit->SetHeight(StartValueEdit->Height());
    StartF2Button = button(TF2Button::Create(this), "StartF2Button", RangePage);
    EndF2Button = button(TF2Button::Create(this), "EndF2Button", RangePage);

    ListPage = page("ListPage");
    ValueList = place(TToskListView::Create(this), "ValueList", ListPage);
    ValueList->SetViewStyle(vsReport);
    ValueList->SetMultiSelect(true);
    ValueList->SetRowSelect(true);
    ValueList->ReadOnly = true;
    ValueList->SetShowColumnHeaders(false);
    ValueList->SetSortType(stNone);
    ValueList->SetHideSelection(false);
    ValueList->SetCursor(crHandPoint);
    // A report view shows items through its columns, so there has to be one from the start.
    // SetColumnCaptions clears it along with the others.
    TListColumn* column = ValueList->Columns()->Add();
    column->SetCaption("Data");
    column->SetWidth(TListColumn::ColumnTextWidth);
    ListF2Button = button(TF2Button::Create(this), "ListF2Button", ListPage);
    ListF2Button->SetAutoAlign(false);
    DeleteButton = button(TGSpeedButton::Create(this), "DeleteButton", ListPage);
    DeleteButton->SetGlyphIndex(kDeleteGlyph);
    DeleteButton->SetNumGlyphs(1);
    ClearButton = button(TGSpeedButton::Create(this), "ClearButton", ListPage);
    ClearButton->SetGlyphIndex(kClearGlyph);
    ClearButton->SetNumGlyphs(2);
    // Set directly on the buttons, because SetGlyphIndex returns at once when the value equals the
    // field.
    for (TF2Button* f2 : {StartF2Button, EndF2Button, ListF2Button})
        f2->SetGlyphIndex(m_glyphIndex);
}

bool TSelectPanel::Designing() const
{
    return ComponentState().Contains(csDesigning);
}

bool TSelectPanel::Loading() const
{
    // Either state counts. While it holds, size swaps are held back, since the stored width and
    // height already belong to the stored style.
    return ComponentState().Contains(csLoading) || ComponentState().Contains(csReading);
}

void TSelectPanel::Loaded()
{
    TCustomGroupBox::Loaded();
    // Visibility and placement are settled once more here, after the stored properties have been
    // set one by one.
    UpdateVisibility();
    Layout();
}

// ---- Style, choice and size ---------------------------------------------------------------------------------------

void TSelectPanel::SetStyle(TSelectStyle value)
{
    if (m_style == value)
        return;
    TSelectStyle newStyle = value;
    bool accept = true;
    // The handler may refuse through accept or put another style in newStyle. Style() still gives
    // the old style during the call.
    if (!Designing())
        OnStyleChanging(this, m_style, newStyle, accept);
    if (!accept)
        return;
    const TSelectStyle oldStyle = m_style;
    m_style = newStyle;
    if (!Designing())
        UpdateVisibility();
    // Range and list want different shapes; the panel keeps the other shape for the way back.
    if (oldStyle != newStyle && (oldStyle == sp_Range || newStyle == sp_Range) && !m_useVertical && !Loading())
        ExchangeSize();
    // Needed even after a swap, since a size that stays the same need not bring a Resize.
    Layout();
    if (!Designing())
        OnStyleChange(this, oldStyle, newStyle);
}

void TSelectPanel::SetUserChoice(bool value)
{
    // The value is dropped in the other styles, so Style has to be set to sp_UserChoice first.
    if (m_style != sp_UserChoice)
        return;
    ChoiceCheckBox->SetChecked(value);
    // Called directly, so the choice is taken over, laid out and reported even if setting the box
    // raised no click.
    ChoiceCheckBoxClick(ChoiceCheckBox);
}

void TSelectPanel::ChoiceCheckBoxClick(TObject*)
{
    if (m_style != sp_UserChoice)
        return;
    // Copied before Layout, which goes by the field, while UpdateVisibility and ListInUse ask the
    // box itself.
    m_userChoice = ChoiceCheckBox->Checked();
    Layout();
    UpdateVisibility();
    if (!Designing())
        OnTypeClick(this);
}

void TSelectPanel::SetUseVertical(bool value)
{
    // The direction can be changed in the range style only; elsewhere the call has no effect.
    if (m_style != sp_Range || m_useVertical == value)
        return;
    m_useVertical = value;
    if (!Loading())
        ExchangeSize();
    Layout();
}

void TSelectPanel::ExchangeSize()
{
    // Read out first, because the two fields are about to take the present size. SetBounds comes
    // last, so a Resize it causes finds them updated. Two calls in a row restore both sizes.
    const Integer width = OtherWidth;
    const Integer height = OtherHeight;
    OtherWidth = Width();
    OtherHeight = Height();
    SetBounds(Left(), Top(), width, height);
}

void TSelectPanel::UpdateVisibility()
{
    // Set first, because the next line reads the box's Visible back. Exactly one of the two pages
    // ends up visible.
    ChoiceCheckBox->SetVisible(m_style == sp_UserChoice);
    const bool range = m_style == sp_Range || (ChoiceCheckBox->Visible() && ChoiceCheckBox->Checked());
    RangePage->SetVisible(range);
    ListPage->SetVisible(!range);
}

bool TSelectPanel::ListInUse() const
{
    // In the user's choice a checked box means the range, so the list counts only when it is
    // unchecked.
    return m_style == sp_Discrete || (m_style == sp_UserChoice && !ChoiceCheckBox->Checked());
}

// ---- Layout -------------------------------------------------------------------------------------------------------

void TSelectPanel::Resize()
{
    TCustomGroupBox::Resize();
    Layout();
}

void TSelectPanel::SizeCheckBox()
{
    // Follows caption and font, so it must run again after either changes: a caption measured as
    // 48 x 12 gives a box of 72 x 14.
    const TSize caption = MeasureText(ChoiceCheckBox->Font(), ChoiceCheckBox->Caption());
    ChoiceCheckBox->SetBounds(ChoiceCheckBox->Left(), ChoiceCheckBox->Top(), caption.cx + 24, caption.cy + 2);
}

void TSelectPanel::PlacePages(TPanel* front, TPanel* back, const TRect& bounds)
{
    // The page behind gets the same bounds, so it already has its place when the choice brings it
    // forward.
    front->SetBoundsRect(bounds);
    front->BringToFront();
    back->SetBoundsRect(bounds);
    back->SendToBack();
}

void TSelectPanel::Layout()
{
    // Size messages reach the panel while it is built.
    if (!ValueList || m_layingOut)
        return;
    // Placing the controls can call back into Layout; such a call returns at the test above
    // instead of starting over.
    m_layingOut = true;
    SizeCheckBox();
    const Integer captionHeight = TextHeightOf(Font(), Caption());
    if (m_style == sp_UserChoice) {
        ChoiceCheckBox->Show();
        ChoiceCheckBox->BringToFront();
        ChoiceCheckBox->SetTop(captionHeight + 1);
        ChoiceCheckBox->SetLeft(16);
        // With both captions 12 high, the box sits at 13 and the page starts at 13 + 12 + 2 = 27.
        // In a panel of 353 x 105 the page is then 349 wide and 76 high.
        const Integer top = ChoiceCheckBox->Top() + TextHeightOf(ChoiceCheckBox->Font(), ChoiceCheckBox->Caption()) + 2;
        const TRect bounds = Bounds(2, top, Width() - 2 - 2, Height() - top - 2);
        if (m_userChoice)
            PlacePages(RangePage, ListPage, bounds);
        else
            PlacePages(ListPage, RangePage, bounds);
        // Both pages are laid out whichever is in front. The range is stacked vertically here,
        // whatever m_useVertical says.
        LayoutVerticalRange();
        LayoutList();
    } else {
        ChoiceCheckBox->Hide();
        // With a caption 12 high and a bevel of 1, a panel of 353 x 45 gives a page from 15 down,
        // 348 wide and 27 high.
        const Integer top = captionHeight + 3;
        const Integer bevel = RangePage->BevelWidth();
        const TRect bounds = Bounds(2, top, Width() - 2 - bevel - 2, Height() - top - bevel - 2);
        if (m_style == sp_Range) {
            PlacePages(RangePage, ListPage, bounds);
            if (m_useVertical)
                LayoutVerticalRange();
            else
                LayoutHorizontalRange();
        } else {
            PlacePages(ListPage, RangePage, bounds);
            LayoutList();
        }
    }
    m_layingOut = false;
}

void TSelectPanel::LayoutVerticalRange()
{
    const Integer pageWidth = RangePage->ClientWidth();
    // The captions come first, since the label's width is read for the sums below.
    StartLabel->SetCaption(WordLine(m_beginWords.get(), 1));
    EndLabel->SetCaption(WordLine(m_finalWords.get(), 1));
    // The spare height is shared above, between and below the rows: a page 76 high gives (76 - 48)
    // / 3 = 9. Below 48 the gap turns negative.
    const Integer gap = (RangePage->ClientHeight() - StartValueEdit->Height() - EndValueEdit->Height()) / 3;
    StartLabel->SetBounds(2, gap, StartLabel->Width(), StartLabel->Height());
    const Integer labelRight = RightOf(StartLabel);
    // The 4 is 2 before the edit, 1 before the button and 1 at the edge. With page width 196 and
    // label right 14, the edit is 155 wide from 16 to 171, and the button runs from 172 to 195.
    const Integer editWidth =
        m_canOpenWin ? pageWidth - labelRight - StartF2Button->Width() - 4 : pageWidth - labelRight - 2;
    StartValueEdit->SetBounds(labelRight + 2, gap, editWidth, StartValueEdit->Height());
    StartF2Button->SetBounds(RightOf(StartValueEdit) + 1, gap, StartF2Button->Width(), StartF2Button->Height());
    // StartLabel's top equals gap by now, so this is two gaps and one edit: 9 + 9 + 24 = 42.
    const Integer endTop = gap + StartLabel->Top() + StartValueEdit->Height();
    EndLabel->SetBounds(StartLabel->Left(), endTop, EndLabel->Width(), EndLabel->Height());
    // The left edge and width come from the start row, so the two edits line up in one column.
    EndValueEdit->SetBounds(StartValueEdit->Left(), endTop, editWidth, EndValueEdit->Height());
    EndF2Button->SetBounds(StartF2Button->Left(), endTop, EndF2Button->Width(), EndF2Button->Height());
}

void TSelectPanel::LayoutHorizontalRange()
{
    const Integer pageWidth = RangePage->ClientWidth();
    StartLabel->SetCaption(WordLine(m_beginWords.get(), 0));
    EndLabel->SetCaption(WordLine(m_finalWords.get(), 0));
    // Centres the edits: a page 27 high gives (27 - 24) / 2 = 1.
    const Integer top = (RangePage->ClientHeight() - StartValueEdit->Height()) / 2;
    StartLabel->SetBounds(2, top, StartLabel->Width(), StartLabel->Height());
    const Integer labelRight = RightOf(StartLabel);
    const Integer buttons = StartF2Button->Width() + EndF2Button->Width();
    // Both edits get half of what labels, buttons and spaces leave. With page width 348, label
    // right 14, an end label of 12 and two buttons of 23: (348 - 14 - 46 - 12 - 8) / 2 - 1 = 133.
    // The last button then ends at 347.
    const Integer editWidth = m_canOpenWin ? (pageWidth - labelRight - buttons - EndLabel->Width() - 8) / 2 - 1
                                           : (pageWidth - labelRight - EndLabel->Width() - 4) / 2 - 1;
    StartValueEdit->SetBounds(labelRight + 1, top, editWidth, StartValueEdit->Height());
    StartF2Button->SetBounds(RightOf(StartValueEdit) + 2, top, StartF2Button->Width(), StartF2Button->Height());
    // Without look-up the hidden button takes no room, so the end label follows the edit directly.
    const Integer endLabelLeft = m_canOpenWin ? RightOf(StartF2Button) + 2 : RightOf(StartValueEdit) + 4;
    EndLabel->SetBounds(endLabelLeft, top, EndLabel->Width(), EndLabel->Height());
    EndValueEdit->SetBounds(RightOf(EndLabel) + 2, top, editWidth, EndValueEdit->Height());
    EndF2Button->SetBounds(RightOf(EndValueEdit) + 2, top, EndF2Button->Width(), EndF2Button->Height());
}

void TSelectPanel::LayoutList()
{
    // Leaves a column for the buttons: client width 196 with the list at 0 gives 196 - 23 - 3 =
    // 170, and the buttons start at 172.
    const Integer listWidth = ListPage->ClientWidth() - ValueList->Left() - ListF2Button->Width() - 3;
    ValueList->SetBounds(ValueList->Left(), 0, listWidth, ListPage->ClientHeight());
    ListF2Button->SetBounds(listWidth + 2, ValueList->Top(), ListF2Button->Width(), ListF2Button->Height());
    // Placed below the look-up button even when that one is hidden, so delete and clear keep their
    // places.
    DeleteButton->SetBounds(ListF2Button->Left(), BottomOf(ListF2Button), DeleteButton->Width(),
                            DeleteButton->Height());
    ClearButton->SetBounds(ListF2Button->Left(), BottomOf(DeleteButton), ClearButton->Width(), ClearButton->Height());
}

void TSelectPanel::Dispatch(TMessage& message)
{
    TCustomGroupBox::Dispatch(message);
    // After the inherited handling, because the new font changes the text heights that Layout
    // measures.
    if (message.Msg == CM_FONTCHANGED)
        Layout();
}

// ---- Words, hints and other writes --------------------------------------------------------------------------------

void TSelectPanel::SetHintWord(const AnsiString& value)
{
    // The caption must be in place before SizeCheckBox measures it.
    ChoiceCheckBox->SetCaption(value);
    SizeCheckBox();
    m_hintWord = value;
}

TStrings* TSelectPanel::BeginWords() const
{
    return m_beginWords.get();
}

void TSelectPanel::SetBeginWords(const TStrings* value)
{
    AssignWords(m_beginWords.get(), value);
}

TStrings* TSelectPanel::FinalWords() const
{
    return m_finalWords.get();
}

void TSelectPanel::SetFinalWords(const TStrings* value)
{
    AssignWords(m_finalWords.get(), value);
}

void TSelectPanel::AssignWords(TStringList* words, const TStrings* value)
{
    // Only the horizontal and the vertical caption are kept.
    std::vector<AnsiString> lines;
    // Copied out before the list is cleared, because value may be that very list. A null value
    // counts as empty.
    for (Integer i = 0; value && i < value->Count() && i < 2; ++i)
        lines.push_back(value->Strings(i));
    // The handler is taken off so that Clear and each Add do not lay the panel out; one Layout
    // follows at the end.
    const TNotifyEvent changed = words->OnChange;
    words->OnChange = nullptr;
    words->Clear();
    for (const AnsiString& line : lines)
        words->Add(line);
    words->OnChange = changed;
    // After an empty assignment the labels keep their captions until the next layout blanks them.
    if (lines.empty())
        return;
    Layout();
}

void TSelectPanel::WordsChanged(TStringList* words, TLabel*)
{
    // Direct edits pass through short states, such as Clear followed by two Adds; only a list with
    // both captions is laid out.
    if (words->Count() >= 2)
        Layout();
}

TStrings* TSelectPanel::ChildHints() const
{
    return m_childHints.get();
}

void TSelectPanel::SetChildHints(const TStrings* value)
{
    // The list's OnChange then runs ApplyChildHints.
    m_childHints->Assign(value);
}

void TSelectPanel::ApplyChildHints()
{
    // The order is a contract: line i of ChildHints belongs to entry i, as in the constructor's
    // default text. With fewer lines the remaining controls keep their hints, and extra lines are
    // ignored.
    TControl* const controls[] = {ChoiceCheckBox, StartValueEdit, StartF2Button, EndValueEdit, EndF2Button,
                                  ValueList,      ListF2Button,   DeleteButton,  ClearButton};
    const Integer count = std::min<Integer>(m_childHints->Count(), std::size(controls));
    for (Integer i = 0; i < count; ++i)
        controls[i]->SetHint(m_childHints->Strings(i));
}

void TSelectPanel::SetEditMask(const AnsiString& value)
{
    m_editMask = value;
    // Saved before the mask changes, because the edit is emptied below to learn its blank text.
    const AnsiString start = StartValueEdit->Text();
    StartValueEdit->NoChangeNotify = true;
    StartValueEdit->SetEditMask(value);
    EndValueEdit->SetEditMask(value);
    // Reading the text back after emptying shows what the mask displays with nothing typed, such
    // as its separators alone.
    StartValueEdit->SetText("");
    m_emptyMaskText = StartValueEdit->Text();
    StartValueEdit->SetText(start);
    StartValueEdit->NoChangeNotify = false;
}

void TSelectPanel::SetCanOpenWin(bool value)
{
    if (m_canOpenWin == value)
        return;
    m_canOpenWin = value;
    for (TF2Button* button : {StartF2Button, EndF2Button, ListF2Button})
        button->SetVisible(value);
    Layout();
}

void TSelectPanel::SetGlyphIndex(Integer value)
{
    if (m_glyphIndex == value)
        return;
    m_glyphIndex = value;
    StartF2Button->SetGlyphIndex(value);
    // The other two take the index as the first button reports it, so the three agree.
    for (TF2Button* button : {EndF2Button, ListF2Button})
        button->SetGlyphIndex(StartF2Button->GlyphIndex());
    if (!StartF2Button->Glyph()->Empty())
        return;
    for (TF2Button* button : {StartF2Button, EndF2Button, ListF2Button})
        button->SetGlyph(nullptr);
}

TStrings* TSelectPanel::ColumnCaptions() const
{
    // The panel owns this list and refills it on each call, so a caller must not keep its
    // contents. Changes made to it do not reach the columns; SetColumnCaptions does that.
    m_columnCaptions->Clear();
    for (Integer i = 0; i < Columns()->Count(); ++i)
        m_columnCaptions->Add(Columns()->Items(i)->Caption());
    return m_columnCaptions.get();
}

void TSelectPanel::SetColumnCaptions(const TStrings* value)
{
    TListColumns* columns = Columns();
    columns->BeginUpdate();
    // The old columns go even when value is null or empty, which leaves the list without columns.
    columns->Clear();
    for (Integer i = 0; value && i < value->Count(); ++i) {
        TListColumn* column = columns->Add();
        column->SetCaption(value->Strings(i));
        column->SetWidth(TListColumn::ColumnTextWidth);
    }
    columns->EndUpdate();
}

void TSelectPanel::SetEnabled(bool enabled)
{
    TCustomGroupBox::SetEnabled(enabled);
    m_enabled = enabled;
    EnableInside(this, enabled);
}

void TSelectPanel::SetFocus()
{
    TCustomGroupBox::SetFocus();
    // The list takes the focus on from the panel only while it is in use; the range style keeps
    // what the inherited call did.
    if (ListInUse() && ValueList->CanFocus())
        ValueList->SetFocus();
}
