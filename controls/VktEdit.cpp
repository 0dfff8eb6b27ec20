/*
 * Gives edits and combo boxes a label that moves along with them, and one edit a button as well.
 * Each control passes a call to its base class first and then turns to its companions: changes of
 * bounds lead to Place, changes of parent, visibility or enabled state to Follow. Label and button
 * are separate components that can be removed on their own, so the control drops its pointer when
 * told of it, and later calls skip the lost companion. MakeRoomForCaptions stands apart and shifts
 * controls whose labels run past the left edge of their container.
 */
#include "controls/VktEdit.h"

#include "controls/F2Button.h"
#include "platform/rtl/TypInfo.h"

#include <algorithm>
#include <utility>
#include <vector>

// ---- TEditCaption -------------------------------------------------------------------------------------------------

TEditCaption::TEditCaption(TWinControl* control) : m_control(control)
{
    // The control owns the label, but the label has no parent, and so does not show, until Follow
    // gives it the control's own. FreeNotification has the control told when the label is removed,
    // which leads to Forget.
    m_label = TLabel::Create(control);
    m_label->SetName("EditLabel");
    m_label->SetCaption("");
    m_label->SetFocusControl(control);
    m_label->FreeNotification(control);
}

AnsiString TEditCaption::Caption() const
{
    return m_label ? m_label->Caption() : AnsiString();
}

void TEditCaption::SetCaption(const AnsiString& value)
{
    if (!m_label)
        return;
    m_label->SetCaption(value);
    // A new text can change the label's width, and a label on the left is placed by it.
    Place();
}

void TEditCaption::SetPosition(TLabelPosition value)
{
    if (!m_label)
        return;
    m_position = value;
    Place();
}

void TEditCaption::SetSpacing(Integer value)
{
    if (value < 0)
        return;
    m_spacing = value;
    Place();
}

void TEditCaption::Place()
{
    if (!m_label)
        return;
    const Integer l = m_control->Left();
    const Integer t = m_control->Top();
    const Integer w = m_control->Width();
    const Integer h = m_control->Height();
    const Integer lw = m_label->Width();
    const Integer lh = m_label->Height();
    TPoint at;
    // For a control at left 100, 80 wide, with a label 40 wide and a spacing of 4, lpLeft gives
    // 100 - 40 - 4 = 56 and lpRight 100 + 80 + 4 = 184. At the sides the label is centred on the
    // control's height.
    switch (m_position) {
    case lpAbove: at = {l, t - lh - m_spacing}; break;
    case lpBelow: at = {l, t + h + m_spacing}; break;
    case lpLeft: at = {l - lw - m_spacing, t + (h - lh) / 2}; break;
    case lpRight: at = {l + w + m_spacing, t + (h - lh) / 2}; break;
    }
    m_label->SetBounds(at.X, at.Y, lw, lh);
}

// Copies parent, visibility and enabled state but not the position, which is left to Place.
void TEditCaption::Follow()
{
    if (!m_label)
        return;
    m_label->SetParent(m_control->Parent());
    m_label->SetVisible(m_control->Visible());
    m_label->SetEnabled(m_control->Enabled());
}

void TEditCaption::Forget(const TComponent* component)
{
    if (component == m_label)
        m_label = nullptr;
}

namespace {

// The least room between a container's edge and a caption.
constexpr Integer kCaptionMargin = 2;

} // namespace

// Moves captions and their controls right until the leftmost caption keeps the margin, then does
// the same inside each child container. A null container ends the descent: the cast at the end
// gives null for children that are no TWinControl.
void MakeRoomForCaptions(TWinControl* container)
{
    if (!container)
        return;
    // The captions of this container that stand left of their controls, each with the control it names.
    std::vector<std::pair<TLabel*, TWinControl*>> captioned;
    Integer leftmost = kCaptionMargin;
    for (Integer i = 0; i < container->ControlCount(); ++i) {
        auto* label = dynamic_cast<TLabel*>(container->Controls(i));
        TWinControl* control = label ? label->FocusControl() : nullptr;
        // Counts only a label that stands wholly left of its control in the same container;
        // touching edges still count.
        if (!control || control->Parent() != container || label->Left() + label->Width() > control->Left())
            continue;
        captioned.emplace_back(label, control);
        leftmost = std::min(leftmost, label->Left());
    }
    if (leftmost < kCaptionMargin) {
        // With the leftmost caption at -10 the shift is 2 + 10 = 12. All captioned controls found
        // here move by the same amount, so their columns stay aligned; the others stay put.
        const Integer shift = kCaptionMargin - leftmost;
        for (const auto& [label, control] : captioned) {
            // Read before the control moves, since moving an editor also moves its own label; the
            // comparison below then tells whether the label still has to be shifted.
            const Integer labelLeft = label->Left();
            control->SetLeft(control->Left() + shift);
            // A captioned editor's label follows it; a plain label is moved with its control.
            if (label->Left() == labelLeft)
                label->SetLeft(labelLeft + shift);
        }
    }
    for (Integer i = 0; i < container->ControlCount(); ++i)
        MakeRoomForCaptions(dynamic_cast<TWinControl*>(container->Controls(i)));
}

namespace {

// The messages after which the companions take the control's state again.
bool FollowsState(UINT message)
{
    return message == CM_ENABLEDCHANGED || message == CM_VISIBLECHANGED;
}

// In a designer a field's display label becomes the caption.
AnsiString DesignCaption(const TComponent* control, const TField* field)
{
    return control->ComponentState().Contains(csDesigning) && field ? field->DisplayLabel() : AnsiString();
}

} // namespace

// ---- TVkDBEdit ----------------------------------------------------------------------------------------------------

void TVkDBEdit::SetBounds(Integer left, Integer top, Integer width, Integer height)
{
    TDBEdit::SetBounds(left, top, width, height);
    PlaceCompanions();
}

void TVkDBEdit::SetParent(TWinControl* parent)
{
    TDBEdit::SetParent(parent);
    FollowCompanions();
}

void TVkDBEdit::SetDataField(const AnsiString& name)
{
    TDBEdit::SetDataField(name);
    // The field is asked for only after the name is set, so that the label of the new field is
    // used.
    if (const AnsiString caption = DesignCaption(this, Field()); !caption.empty())
        SetCaption(caption);
}

void TVkDBEdit::Dispatch(TMessage& message)
{
    TDBEdit::Dispatch(message);
    if (FollowsState(message.Msg))
        FollowCompanions();
}

void TVkDBEdit::Notification(TComponent* component, TOperation operation)
{
    TDBEdit::Notification(component, operation);
    if (operation == opRemove)
        m_caption.Forget(component);
}

void TVkDBEdit::PlaceCompanions()
{
    m_caption.Place();
}

void TVkDBEdit::FollowCompanions()
{
    m_caption.Follow();
}

// ---- TVkBtnDBEdit -------------------------------------------------------------------------------------------------

TVkBtnDBEdit::TVkBtnDBEdit(TComponent* owner) : TVkDBEdit(owner)
{
    // Owned by the edit like the label, and without a parent until FollowCompanions runs.
    m_button = TGSpeedButton::Create(this);
    m_button->SetName("F2Button");
    m_button->SetFlat(true);
    m_button->SetGlyphIndex(m_glyphIndex);
    m_button->OnClick = Method(this, &TVkBtnDBEdit::ButtonClick);
    m_button->FreeNotification(this);
}

void TVkBtnDBEdit::SetButtonSpacing(Integer value)
{
    m_buttonSpacing = value;
    PlaceCompanions();
}

void TVkBtnDBEdit::SetGlyphIndex(Integer value)
{
    if (!m_button)
        return;
    m_button->SetGlyphIndex(value);
    m_glyphIndex = value;
}

AnsiString TVkBtnDBEdit::ButtonHint() const
{
    return m_button ? m_button->Hint() : AnsiString();
}

void TVkBtnDBEdit::SetButtonHint(const AnsiString& value)
{
    if (m_button)
        m_button->SetHint(value);
}

void TVkBtnDBEdit::Notification(TComponent* component, TOperation operation)
{
    TVkDBEdit::Notification(component, operation);
    if (operation == opRemove && component == m_button)
        m_button = nullptr;
}

void TVkBtnDBEdit::PlaceCompanions()
{
    TVkDBEdit::PlaceCompanions();
    // A square as high as the edit: for an edit at left 100, 80 wide, with a spacing of 2, the
    // button starts at 182.
    if (m_button)
        m_button->SetBounds(Left() + Width() + m_buttonSpacing, Top(), Height(), Height());
}

void TVkBtnDBEdit::FollowCompanions()
{
    TVkDBEdit::FollowCompanions();
    if (!m_button)
        return;
    m_button->SetParent(Parent());
    m_button->SetVisible(Visible());
    m_button->SetEnabled(Enabled());
}

void TVkBtnDBEdit::ButtonClick(TObject*)
{
    // A handler takes the place of the F2 request and runs without the focus being moved first.
    if (OnDialog) {
        OnDialog(this);
        return;
    }
    // The button is disabled with the edit, so no enabled test is needed.
    if (CanFocus())
        SetFocus();
    // Tested after SetFocus, as the focus may not have arrived; the request goes out only while
    // the edit has it.
    if (Focused())
        SendF2Request(Owner(), this);
}

// ---- TVkDBComboBox ------------------------------------------------------------------------------------------------

void TVkDBComboBox::SetBounds(Integer left, Integer top, Integer width, Integer height)
{
    TwwDBComboBox::SetBounds(left, top, width, height);
    // The combo boxes have no button and so call the caption directly instead of through
    // PlaceCompanions.
    m_caption.Place();
}

void TVkDBComboBox::SetParent(TWinControl* parent)
{
    TwwDBComboBox::SetParent(parent);
    m_caption.Follow();
}

void TVkDBComboBox::SetDataField(const AnsiString& name)
{
    TwwDBComboBox::SetDataField(name);
    // An unchanged caption is not set again, which spares a needless placing of the label.
    if (const AnsiString caption = DesignCaption(this, Field()); !caption.empty() && caption != Caption())
        SetCaption(caption);
}

void TVkDBComboBox::Dispatch(TMessage& message)
{
    TwwDBComboBox::Dispatch(message);
    if (FollowsState(message.Msg))
        m_caption.Follow();
}

void TVkDBComboBox::Notification(TComponent* component, TOperation operation)
{
    TwwDBComboBox::Notification(component, operation);
    if (operation == opRemove)
        m_caption.Forget(component);
}

// ---- TVkComboBox --------------------------------------------------------------------------------------------------

void TVkComboBox::SetBounds(Integer left, Integer top, Integer width, Integer height)
{
    TComboBox::SetBounds(left, top, width, height);
    m_caption.Place();
}

void TVkComboBox::SetParent(TWinControl* parent)
{
    TComboBox::SetParent(parent);
    m_caption.Follow();
}

void TVkComboBox::Dispatch(TMessage& message)
{
    TComboBox::Dispatch(message);
    if (FollowsState(message.Msg))
        m_caption.Follow();
}

void TVkComboBox::Notification(TComponent* component, TOperation operation)
{
    TComboBox::Notification(component, operation);
    if (operation == opRemove)
        m_caption.Forget(component);
}

// ---- Published properties -----------------------------------------------------------------------------------------

#define YR_PUBLISH_CAPTION(Class)                                                                                      \
    property("Caption", &Class::Caption, &Class::SetCaption);                                                          \
    property("LabelPosition", &Class::LabelPosition, &Class::SetLabelPosition).Default(lpLeft);                        \
    property("LabelSpacing", &Class::LabelSpacing, &Class::SetLabelSpacing).Default(4)

PUBLISHED(TVkDBEdit, TDBEdit)
{
    YR_PUBLISH_CAPTION(TVkDBEdit);
    // Published with the setter of this class, so that a field name set through the property also
    // fetches the design caption.
    property("DataField", &TCustomDBEdit::DataField, &TVkDBEdit::SetDataField);
}

PUBLISHED(TVkBtnDBEdit, TVkDBEdit)
{
    property("Button", &TVkBtnDBEdit::Button);
    property("ButtonSpacing", &TVkBtnDBEdit::ButtonSpacing, &TVkBtnDBEdit::SetButtonSpacing).Default(2);
    property("GlyphIndex", &TVkBtnDBEdit::GlyphIndex, &TVkBtnDBEdit::SetGlyphIndex).Default(8);
    property("ButtonHint", &TVkBtnDBEdit::ButtonHint, &TVkBtnDBEdit::SetButtonHint);
    property("OnDialog", &TVkBtnDBEdit::OnDialog);
}

PUBLISHED(TVkDBComboBox, TwwDBComboBox)
{
    YR_PUBLISH_CAPTION(TVkDBComboBox);
    property("DataField", &TCustomDBEdit::DataField, &TVkDBComboBox::SetDataField);
}

PUBLISHED(TVkComboBox, TComboBox)
{
    YR_PUBLISH_CAPTION(TVkComboBox);
}
