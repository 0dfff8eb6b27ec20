/*
 * Places a label beside the control it serves and takes its caption from that control's data
 * field. Linking a control and changing a placement or caption property all end in RefreshLabel,
 * which reads the link, sets the caption and then moves the label. The field is found through
 * published property information, so the control needs no common data-aware base class.
 */
#include "controls/DBLabel.h"

#include "platform/data/DB.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/Dialogs.h"

#include <algorithm>

namespace {

// The field a control is bound to through published DataSource and DataField properties; null when it
// has none.
TField* BoundField(TWinControl* control)
{
    const PPropInfo source = GetPropInfo(control->ClassType(), "DataSource");
    const PPropInfo field = GetPropInfo(control->ClassType(), "DataField");
    // The property kinds are checked before the values are read, because GetObject and GetStr
    // below need a class and a string property.
    if (!source || source->Kind() != tkClass || !field ||
        (field->Kind() != tkString && field->Kind() != tkLString))
        return nullptr;
    auto* dataSource = dynamic_cast<TDataSource*>(source->GetObject(control));
    if (!dataSource || !dataSource->DataSet())
        return nullptr;
    // An unknown field name gives null, which TakeCaption treats like a control with no field.
    return dataSource->DataSet()->FindField(field->GetStr(control));
}

} // namespace

TDBLabel::TDBLabel(TComponent* owner) : TLabel(owner)
{
    SetCaption("挂靠标签");
}

bool TDBLabel::ServedElsewhere(const TWinControl* control) const
{
    const TWinControl* parent = Parent();
    if (!parent)
        return false;
    // Goes through the components the parent owns, not the controls it merely contains.
    for (Integer i = 0; i < parent->ComponentCount(); ++i) {
        const auto* other = dynamic_cast<const TDBLabel*>(parent->Components(i));
        if (other && other->FocusControl() == control) {
            if (other != this)
                MessageDlg("不能同时有两个 DBLabel 指到同一个 Control.", mtError, {mbOK}, 0);
            // Also reached when this very label already serves the control; then no message
            // appears and the caller has nothing left to do.
            return true;
        }
    }
    return false;
}

void TDBLabel::SetFocusControl(TWinControl* control)
{
    // Null skips the test, so a label can be unlinked whatever other labels hold.
    if (control && ServedElsewhere(control))
        return;
    // The link is stored first because both steps of RefreshLabel read it back through
    // FocusControl.
    TLabel::SetFocusControl(control);
    if (control)
        RefreshLabel();
}

void TDBLabel::SetPos(TPos value)
{
    if (m_pos == value)
        return;
    m_pos = value;
    RefreshLabel();
}

void TDBLabel::SetGap(Byte value)
{
    if (m_gap == value)
        return;
    m_gap = value;
    RefreshLabel();
}

void TDBLabel::SetAutoAlign(bool value)
{
    m_autoAlign = value;
    RefreshLabel();
}

void TDBLabel::SetAutoCaption(bool value)
{
    m_autoCaption = value;
    RefreshLabel();
}

void TDBLabel::RefreshLabel()
{
    // The caption comes first since an auto-sizing label changes its width with it, and placement
    // on the left depends on that width.
    TakeCaption();
    AlignToControl();
}

void TDBLabel::TakeCaption()
{
    TWinControl* control = FocusControl();
    if (!m_autoCaption || !control)
        return;
    // A control without a field, or a look-up that fails, leaves the caption as it is.
    try {
        if (TField* field = BoundField(control))
            SetCaption(field->DisplayLabel());
    } catch (const Exception&) {
    }
}

void TDBLabel::AlignToControl()
{
    const TWinControl* control = FocusControl();
    if (!control || !m_autoAlign)
        return;
    const Integer fl = control->Left();
    const Integer ft = control->Top();
    const Integer fw = control->Width();
    const Integer fh = control->Height();
    const Integer w = Width();
    const Integer h = Height();
    switch (m_pos) {
    // Clamped at the parent's top edge: a control at 10 with a label 13 high and a gap of 4 would
    // give -7 and gives 0.
    case psTop: SetBounds(fl, std::max(0, ft - h - m_gap), w, h); break;
    case psBottom: SetBounds(fl, std::max(0, ft + fh + m_gap), w, h); break;
    case psLeft:
    case psRight: {
        // A label as high as the control takes its top unchanged; a centred one stays on the parent.
        const Integer top = fh == h ? ft : std::max(0, ft + fh / 2 - h / 2);
        // For a control at 100 that is 80 wide, a label 40 wide with a gap of 4 starts at 56 on
        // the left or at 184 on the right.
        const Integer left = m_pos == psLeft ? fl - w - m_gap : fl + fw + m_gap;
        SetBounds(std::max(0, left), top, w, h);
        break;
    }
    }
}

PUBLISHED(TDBLabel, TLabel)
{
    // Names this class's setter, so a control assigned through the published property passes the
    // duplicate test too.
    property("FocusControl", &TCustomLabel::FocusControl, &TDBLabel::SetFocusControl);
    property("Pos", &TDBLabel::Pos, &TDBLabel::SetPos).NoDefault();
    property("Gap", &TDBLabel::Gap, &TDBLabel::SetGap).NoDefault();
    property("AutoAlign", &TDBLabel::AutoAlign, &TDBLabel::SetAutoAlign).NoDefault();
    property("AutoCaption", &TDBLabel::AutoCaption, &TDBLabel::SetAutoCaption).NoDefault();
}
