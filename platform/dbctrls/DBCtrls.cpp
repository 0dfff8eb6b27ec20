// The data-aware controls: the edit, label, memo, check box, combo box and radio group on field data links.
#include "platform/dbctrls/DBCtrls.h"

#include "platform/rtl/Classes.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/Dialogs.h"

namespace {

// A value list holds text when one of its ";"-separated entries matches it without case.
bool InList(const AnsiString& text, const AnsiString& list)
{
    for (const AnsiString& entry : SplitTrimmed(list, ';'))
        if (AnsiSameText(entry, text))
            return true;
    return false;
}

// Focus requests of a field (TField::FocusControl) reach the windowed control that shows it.
bool FocusFieldControl(TComponent* control)
{
    auto* winControl = dynamic_cast<TWinControl*>(control);
    if (!winControl || !winControl->CanFocus())
        return false;
    winControl->SetFocus();
    return winControl->Focused();
}

[[maybe_unused]] const bool g_focusHandlerInstalled = (TFieldDataLink::SetFocusHandler(&FocusFieldControl), true);

} // namespace

// ---- TFieldLinkOwner ----------------------------------------------------------------------------------------------

// The link's events reach the control; they are cleared before the control goes.
TFieldLinkOwner::TFieldLinkOwner(TComponent* control) : m_dataLink(new TFieldDataLink())
{
    m_dataLink->Control = control;
}

TFieldLinkOwner::~TFieldLinkOwner()
{
    m_dataLink->OnDataChange = nullptr;
    m_dataLink->OnEditingChange = nullptr;
    m_dataLink->OnUpdateData = nullptr;
    m_dataLink->OnActiveChange = nullptr;
    m_dataLink->SetDataSource(nullptr);
}

TCheckBoxState CheckStateOfField(const TField& field, const AnsiString& valueChecked, const AnsiString& valueUnchecked)
{
    if (Is<TBooleanField>(&field))
        return field.AsBoolean() ? cbChecked : cbUnchecked;
    const AnsiString text = field.Text();
    if (InList(text, valueChecked))
        return cbChecked;
    if (InList(text, valueUnchecked))
        return cbUnchecked;
    return cbGrayed;
}

void WriteCheckState(TField& field, TCheckBoxState state, const AnsiString& valueChecked,
                     const AnsiString& valueUnchecked)
{
    if (state == cbGrayed) {
        field.Clear();
        return;
    }
    if (Is<TBooleanField>(&field)) {
        field.SetAsBoolean(state == cbChecked);
        return;
    }
    field.SetText(SplitTrimmed(state == cbChecked ? valueChecked : valueUnchecked, ';').front());
}

void UpdateRecordKeepingFocus(TFieldDataLink* link, TWinControl* control)
{
    try {
        link->UpdateRecord();
    } catch (...) {
        if (control->CanFocus())
            control->SetFocus();
        throw;
    }
}

// ---- TCustomDBEdit ------------------------------------------------------------------------------------------------

TCustomDBEdit::TCustomDBEdit(TComponent* owner) : TCustomMaskEdit(owner), TFieldLinkOwner(this)
{
    m_dataLink->OnDataChange = [this](TObject*) { DataChange(); };
    m_dataLink->OnEditingChange = [this](TObject*) { EditingChange(); };
    m_dataLink->OnUpdateData = [this](TObject*) { UpdateData(); };
}

void TCustomDBEdit::SetDataField(const AnsiString& name)
{
    m_dataLink->SetFieldName(name);
}

void TCustomDBEdit::SetReadOnly(bool value)
{
    m_dataLink->SetReadOnly(value);
    TCustomMaskEdit::SetReadOnly(value);
}

bool TCustomDBEdit::EditCanModify()
{
    return !TCustomEdit::ReadOnly() && m_dataLink->Edit();
}

void TCustomDBEdit::Reset()
{
    m_dataLink->Reset();
    SelectAll();
}

AnsiString TCustomDBEdit::FieldToText(TField* field) const
{
    return m_focused && m_dataLink->CanModify() ? field->Text() : field->DisplayText();
}

void TCustomDBEdit::TextToField(TField* field)
{
    field->SetText(Text());
}

void TCustomDBEdit::DataChange()
{
    TField* field = m_dataLink->Field();
    if (!field) {
        SetEditMask("");
        StoreText("");
        SetModified(false);
        return;
    }
    if (field->EditMask() != EditMask())
        SetEditMask(field->EditMask());
    if (Is<TStringField>(field))
        SetMaxLength(field->Size());
    else
        SetMaxLength(0);
    const AnsiString text = FieldToText(field);
    if (IsMasked())
        SetText(text);
    else
        StoreText(text);
    SetModified(false);
    Invalidate();
}

void TCustomDBEdit::EditingChange()
{
    // Entering edit elsewhere (another control, the program) lets this one show the editable Text.
    if (m_focused)
        DataChange();
}

void TCustomDBEdit::UpdateData()
{
    ValidateEdit();
    if (TField* field = m_dataLink->Field())
        TextToField(field);
}

void TCustomDBEdit::Change()
{
    // Only a change made while the field can take it is the user's; showing the field is none.
    if (m_dataLink->Editing())
        m_dataLink->Modified();
    TCustomMaskEdit::Change();
}

void TCustomDBEdit::KeyPress(char& key)
{
    TField* field = m_dataLink->Field();
    const auto code = static_cast<unsigned char>(key);
    if (code >= ' ' && field && !field->IsValidChar(key)) {
        MessageBeep(0);
        key = 0;
        return;
    }
    // Escape drops the user's change and shows the field again.
    if (key == '\x1b' && m_dataLink->IsModified()) {
        Reset();
        key = 0;
        return;
    }
    TCustomMaskEdit::KeyPress(key);
}

void TCustomDBEdit::DoEnter()
{
    // Coming back after a refused value keeps the user's text to correct.
    if (!m_focused) {
        m_focused = true;
        DataChange();
    }
    TCustomMaskEdit::DoEnter();
}

void TCustomDBEdit::DoExit()
{
    UpdateRecordKeepingFocus(m_dataLink.get(), this);
    m_focused = false;
    if (!m_dataLink->IsModified())
        DataChange();
    TCustomMaskEdit::DoExit();
}

bool TCustomDBEdit::UserReplace(const AnsiString& text)
{
    if (!EditCanModify())
        return false;
    return TCustomMaskEdit::UserReplace(text);
}

void TCustomDBEdit::UserDelete(bool backward)
{
    if (!EditCanModify())
        return;
    TCustomMaskEdit::UserDelete(backward);
}

// ---- TDBText ------------------------------------------------------------------------------------------------------

TDBText::TDBText(TComponent* owner) : TCustomLabel(owner), TFieldLinkOwner(this)
{
    SetAutoSize(false);
    SetShowAccelChar(false);
    m_dataLink->OnDataChange = [this](TObject*) { DataChange(); };
}

void TDBText::DataChange()
{
    TField* field = m_dataLink->Field();
    SetText(field ? field->DisplayText() : AnsiString());
}

// ---- TDBMemo ------------------------------------------------------------------------------------------------------

TDBMemo::TDBMemo(TComponent* owner) : TCustomMemo(owner), TFieldLinkOwner(this)
{
    m_dataLink->OnDataChange = [this](TObject*) { DataChange(); };
    m_dataLink->OnUpdateData = [this](TObject*) { UpdateData(); };
}

void TDBMemo::SetReadOnly(bool value)
{
    m_dataLink->SetReadOnly(value);
    TCustomMemo::SetReadOnly(value);
}

void TDBMemo::DataChange()
{
    TField* field = m_dataLink->Field();
    AnsiString text;
    if (field)
        text = field->IsBlob() ? field->AsString() : field->Text();
    SetText(text);
    SetModified(false);
}

void TDBMemo::UpdateData()
{
    if (TField* field = m_dataLink->Field())
        field->SetText(Text());
}

void TDBMemo::Change()
{
    if (m_dataLink->Editing())
        m_dataLink->Modified();
    TCustomMemo::Change();
}

void TDBMemo::KeyPress(char& key)
{
    if (key == '\x1b' && m_dataLink->IsModified()) {
        m_dataLink->Reset();
        key = 0;
        return;
    }
    TCustomMemo::KeyPress(key);
}

void TDBMemo::DoExit()
{
    UpdateRecordKeepingFocus(m_dataLink.get(), this);
    TCustomMemo::DoExit();
}

bool TDBMemo::UserReplace(const AnsiString& text)
{
    if (TCustomEdit::ReadOnly() || !m_dataLink->Edit())
        return false;
    return TCustomMemo::UserReplace(text);
}

void TDBMemo::UserDelete(bool backward)
{
    if (TCustomEdit::ReadOnly() || !m_dataLink->Edit())
        return;
    TCustomMemo::UserDelete(backward);
}

// ---- TDBCheckBox --------------------------------------------------------------------------------------------------

TDBCheckBox::TDBCheckBox(TComponent* owner) : TCustomCheckBox(owner), TFieldLinkOwner(this)
{
    SetState(cbUnchecked);
    m_dataLink->OnDataChange = [this](TObject*) { DataChange(); };
    m_dataLink->OnUpdateData = [this](TObject*) { UpdateData(); };
}

void TDBCheckBox::SetValueChecked(const AnsiString& value)
{
    if (value == m_valueChecked)
        return;
    m_valueChecked = value;
    DataChange();
}

void TDBCheckBox::SetValueUnchecked(const AnsiString& value)
{
    if (value == m_valueUnchecked)
        return;
    m_valueUnchecked = value;
    DataChange();
}

TCheckBoxState TDBCheckBox::FieldState() const
{
    TField* field = m_dataLink->Field();
    if (!field || field->IsNull())
        return cbGrayed;
    return CheckStateOfField(*field, m_valueChecked, m_valueUnchecked);
}

void TDBCheckBox::DataChange()
{
    SetState(m_dataLink->Field() ? FieldState() : cbUnchecked);
}

void TDBCheckBox::UpdateData()
{
    TField* field = m_dataLink->Field();
    if (field)
        WriteCheckState(*field, State(), m_valueChecked, m_valueUnchecked);
}

void TDBCheckBox::Toggle()
{
    if (!m_dataLink->Edit())
        return;
    TCustomCheckBox::Toggle();
    m_dataLink->Modified();
}

void TDBCheckBox::KeyPress(char& key)
{
    TCustomCheckBox::KeyPress(key);
    if (key == '\x1b') {
        m_dataLink->Reset();
        key = 0;
    }
}

void TDBCheckBox::DoExit()
{
    UpdateRecordKeepingFocus(m_dataLink.get(), this);
    TCustomCheckBox::DoExit();
}

// ---- TDBComboBox --------------------------------------------------------------------------------------------------

TDBComboBox::TDBComboBox(TComponent* owner) : TCustomComboBox(owner), TFieldLinkOwner(this)
{
    m_dataLink->OnDataChange = [this](TObject*) { DataChange(); };
    m_dataLink->OnUpdateData = [this](TObject*) { UpdateData(); };
}

void TDBComboBox::DataChange()
{
    TField* field = m_dataLink->Field();
    const AnsiString text = field ? field->Text() : AnsiString();
    m_showing = true;
    try {
        if (HasEdit())
            SetText(text);
        else
            SetItemIndex(Items()->IndexOf(text));
    } catch (...) {
        m_showing = false;
        throw;
    }
    m_showing = false;
}

void TDBComboBox::UpdateData()
{
    if (TField* field = m_dataLink->Field())
        field->SetText(Text());
}

void TDBComboBox::Change()
{
    if (!m_showing && m_dataLink->Editing())
        m_dataLink->Modified();
    TCustomComboBox::Change();
}

void TDBComboBox::Select()
{
    const Integer chosen = ItemIndex();
    if (!m_dataLink->Edit()) {
        // A dataset that cannot edit shows its value again.
        DataChange();
        return;
    }
    // Entering edit showed the field again; the user's choice stands.
    m_showing = true;
    SetItemIndex(chosen);
    m_showing = false;
    m_dataLink->Modified();
    TCustomComboBox::Select();
}

void TDBComboBox::DropDown()
{
    m_dataLink->Edit();
    TCustomComboBox::DropDown();
}

void TDBComboBox::KeyDown(Word& key, TShiftState shift)
{
    const bool changes = key == VK_BACK || key == VK_DELETE || key == VK_UP || key == VK_DOWN ||
                         (key == VK_INSERT && shift.Contains(ssShift));
    if (changes && !m_dataLink->Edit()) {
        key = 0;
        return;
    }
    TCustomComboBox::KeyDown(key, shift);
}

void TDBComboBox::KeyPress(char& key)
{
    const auto code = static_cast<unsigned char>(key);
    if (code >= ' ' && m_dataLink->Field() && !m_dataLink->Field()->IsValidChar(key)) {
        MessageBeep(0);
        key = 0;
        return;
    }
    if (key == '\x1b') {
        m_dataLink->Reset();
        SelectAll();
        key = 0;
        return;
    }
    if ((code >= ' ' || key == '\b') && !m_dataLink->Edit()) {
        key = 0;
        return;
    }
    TCustomComboBox::KeyPress(key);
}

void TDBComboBox::DoExit()
{
    UpdateRecordKeepingFocus(m_dataLink.get(), this);
    TCustomComboBox::DoExit();
}

// ---- TDBRadioGroup ------------------------------------------------------------------------------------------------

TDBRadioGroup::TDBRadioGroup(TComponent* owner)
    : TCustomRadioGroup(owner), TFieldLinkOwner(this), m_values(new TStringList())
{
    m_dataLink->OnDataChange = [this](TObject*) { DataChange(); };
    m_dataLink->OnUpdateData = [this](TObject*) { UpdateData(); };
}

TStrings* TDBRadioGroup::Values() const
{
    return m_values.get();
}

void TDBRadioGroup::SetValues(const TStrings* values)
{
    m_values->Assign(values);
    DataChange();
}

AnsiString TDBRadioGroup::ValueOf(Integer index) const
{
    if (index < 0)
        return {};
    if (index < m_values->Count())
        return m_values->Strings(index);
    return index < Items()->Count() ? Items()->Strings(index) : AnsiString();
}

void TDBRadioGroup::SetValue(const AnsiString& value)
{
    Integer index = -1;
    for (Integer i = 0; i < Items()->Count(); ++i) {
        if (AnsiSameText(ValueOf(i), value)) {
            index = i;
            break;
        }
    }
    if (value == m_value && index == ItemIndex())
        return;
    m_value = value;
    m_showing = true;
    SetItemIndex(index);
    m_showing = false;
    OnChange(this);
}

void TDBRadioGroup::DataChange()
{
    TField* field = m_dataLink->Field();
    SetValue(field ? field->Text() : AnsiString());
}

void TDBRadioGroup::UpdateData()
{
    if (TField* field = m_dataLink->Field())
        field->SetText(m_value);
}

void TDBRadioGroup::Click()
{
    if (m_showing)
        return;
    const Integer chosen = ItemIndex();
    if (!m_dataLink->Edit()) {
        // The user's choice is refused: the field's value shows again.
        DataChange();
        return;
    }
    m_showing = true;
    SetItemIndex(chosen);
    m_showing = false;
    m_value = ValueOf(chosen);
    m_dataLink->Modified();
    OnChange(this);
    TCustomRadioGroup::Click();
}

void TDBRadioGroup::DoExit()
{
    UpdateRecordKeepingFocus(m_dataLink.get(), this);
    TCustomRadioGroup::DoExit();
}

// ---- TDBNavigator -------------------------------------------------------------------------------------------------

// The navigator's link: every change of the dataset's state or position re-enables its buttons.
class TNavDataLink : public TDataLink {
public:
    explicit TNavDataLink(TDBNavigator* navigator) : m_navigator(navigator) {}
    // The navigator is going: the link tells it nothing more.
    void Detach() { m_navigator = nullptr; }

protected:
    void ActiveChanged() override { Changed(); }
    void EditingChanged() override { Changed(); }
    void DataSetChanged() override { Changed(); }
    void RecordChanged(TField*) override { Changed(); }

private:
    void Changed()
    {
        if (m_navigator)
            m_navigator->UpdateButtons();
    }

    TDBNavigator* m_navigator;
};

namespace {
const char* const kNavigatorHints[] = {"First record", "Prior record", "Next record", "Last record",
                                       "Insert record", "Delete record", "Edit record", "Post edit",
                                       "Cancel edit", "Refresh data"};
const char* const kNavigatorCaptions[] = {"|<", "<", ">", ">|", "+", "-", "^", "OK", "X", "R"};
} // namespace

TDBNavigator::TDBNavigator(TComponent* owner)
    : TCustomPanel(owner), m_dataLink(new TNavDataLink(this)), m_hints(new TStringList())
{
    // Naming the navigator gives it no caption: its face is its buttons.
    ControlStyle.Exclude(csSetCaption);
    SetBevelOuter(bvNone);
    for (Integer i = nbFirst; i <= nbRefresh; ++i) {
        const auto button = static_cast<TNavigateBtn>(i);
        TSpeedButton* speedButton = TSpeedButton::Create(this);
        speedButton->SetCaption(kNavigatorCaptions[i]);
        speedButton->SetShowHint(true);
        speedButton->OnClick = [this, button](TObject*) { BtnClick(button); };
        speedButton->SetParent(this);
        m_buttons[i] = speedButton;
    }
    m_hints->OnChange = [this](TObject*) { UpdateHints(); };
    SetBounds(Left(), Top(), 241, 25);
    UpdateHints();
    UpdateButtons();
}

TDBNavigator::~TDBNavigator()
{
    m_hints->OnChange = nullptr;
    static_cast<TNavDataLink*>(m_dataLink.get())->Detach();
    m_dataLink->SetDataSource(nullptr);
}

TDataSource* TDBNavigator::DataSource() const
{
    return m_dataLink->DataSource();
}

void TDBNavigator::SetDataSource(TDataSource* source)
{
    m_dataLink->SetDataSource(source);
    UpdateButtons();
}

TStrings* TDBNavigator::Hints() const
{
    return m_hints.get();
}

void TDBNavigator::SetHints(const TStrings* hints)
{
    m_hints->Assign(hints);
}

void TDBNavigator::SetVisibleButtons(TNavButtonSet value)
{
    if (value == m_visibleButtons)
        return;
    m_visibleButtons = value;
    for (Integer i = nbFirst; i <= nbRefresh; ++i)
        m_buttons[i]->SetVisible(value.Contains(static_cast<TNavigateBtn>(i)));
    ArrangeButtons();
}

void TDBNavigator::UpdateHints()
{
    for (Integer i = nbFirst; i <= nbRefresh; ++i)
        m_buttons[i]->SetHint(i < m_hints->Count() && !m_hints->Strings(i).empty() ? m_hints->Strings(i)
                                                                                    : AnsiString(kNavigatorHints[i]));
}

void TDBNavigator::UpdateButtons()
{
    TDataSet* dataSet = m_dataLink->Active() ? m_dataLink->DataSet() : nullptr;
    const bool active = dataSet != nullptr;
    const bool editing = m_dataLink->Editing();
    const bool canModify = active && dataSet->CanModify() && !m_dataLink->ReadOnly();
    const bool atStart = !active || dataSet->Bof();
    const bool atEnd = !active || dataSet->Eof();
    const bool enabled[] = {!atStart && !editing, !atStart && !editing, !atEnd && !editing, !atEnd && !editing,
                            canModify,          canModify && !(atStart && atEnd) && !editing,
                            canModify && !editing, editing,
                            editing,            active && !editing};
    for (Integer i = nbFirst; i <= nbRefresh; ++i)
        m_buttons[i]->SetEnabled(enabled[i]);
}

void TDBNavigator::ArrangeButtons()
{
    std::vector<TSpeedButton*> shown;
    for (Integer i = nbFirst; i <= nbRefresh; ++i)
        if (m_visibleButtons.Contains(static_cast<TNavigateBtn>(i)))
            shown.push_back(m_buttons[i]);
    if (shown.empty())
        return;
    const auto count = static_cast<Integer>(shown.size());
    const Integer width = Width() / count;
    for (Integer i = 0; i < count; ++i) {
        // The last button takes what the division leaves over.
        const Integer right = i == count - 1 ? Width() : (i + 1) * width;
        shown[i]->SetBounds(i * width, 0, right - i * width, Height());
    }
}

void TDBNavigator::BoundsChanged(bool moved, bool sized)
{
    TCustomPanel::BoundsChanged(moved, sized);
    if (sized)
        ArrangeButtons();
}

void TDBNavigator::BtnClick(TNavigateBtn button)
{
    TDataSet* dataSet = m_dataLink->Active() ? m_dataLink->DataSet() : nullptr;
    if (!dataSet)
        return;
    BeforeAction(this, button);
    switch (button) {
    case nbFirst: dataSet->First(); break;
    case nbPrior: dataSet->Prior(); break;
    case nbNext: dataSet->Next(); break;
    case nbLast: dataSet->Last(); break;
    case nbInsert: dataSet->Insert(); break;
    case nbDelete:
        if (!ConfirmDelete || MessageDlg("Delete record?", mtConfirmation, mbOKCancel, 0) != mrCancel)
            dataSet->Delete();
        break;
    case nbEdit: dataSet->Edit(); break;
    case nbPost: dataSet->Post(); break;
    case nbCancel: dataSet->Cancel(); break;
    case nbRefresh: dataSet->Refresh(); break;
    }
    OnClick(this, button);
}

// ---- Published properties -----------------------------------------------------------------------------------------

// The link properties of the data-aware controls, read and written through the class's own accessors.
#define YR_PUBLISH_FIELD_LINK(Class)                                                                                   \
    property("DataField", &Class::DataField, &Class::SetDataField);                                                  \
    property("DataSource", &Class::DataSource, &Class::SetDataSource)
#define YR_PUBLISH_EDITABLE_FIELD_LINK(Class)                                                                          \
    YR_PUBLISH_FIELD_LINK(Class);                                                                                      \
    property("ReadOnly", &Class::ReadOnly, &Class::SetReadOnly).Default(false)

PUBLISHED(TCustomDBEdit, TCustomMaskEdit)
{
    YR_PUBLISH_EDITABLE_FIELD_LINK(TCustomDBEdit);
}

PUBLISHED(TDBEdit, TCustomDBEdit)
{
}

PUBLISHED(TDBText, TCustomLabel)
{
    YR_PUBLISH_FIELD_LINK(TDBText);
}

PUBLISHED(TDBMemo, TCustomMemo)
{
    YR_PUBLISH_EDITABLE_FIELD_LINK(TDBMemo);
}

PUBLISHED(TDBCheckBox, TCustomCheckBox)
{
    YR_PUBLISH_EDITABLE_FIELD_LINK(TDBCheckBox);
    property("ValueChecked", &TDBCheckBox::ValueChecked, &TDBCheckBox::SetValueChecked);
    property("ValueUnchecked", &TDBCheckBox::ValueUnchecked, &TDBCheckBox::SetValueUnchecked);
}

PUBLISHED(TDBComboBox, TCustomComboBox)
{
    YR_PUBLISH_EDITABLE_FIELD_LINK(TDBComboBox);
}

PUBLISHED(TDBRadioGroup, TCustomRadioGroup)
{
    YR_PUBLISH_EDITABLE_FIELD_LINK(TDBRadioGroup);
    property("Values", &TDBRadioGroup::Values, &TDBRadioGroup::SetValues);
    property("OnChange", &TDBRadioGroup::OnChange);
}

PUBLISHED(TDBNavigator, TCustomPanel)
{
    property("ConfirmDelete", &TDBNavigator::ConfirmDelete).Default(true);
    property("DataSource", &TDBNavigator::DataSource, &TDBNavigator::SetDataSource);
    property("Hints", &TDBNavigator::Hints, &TDBNavigator::SetHints);
    property("VisibleButtons", &TDBNavigator::VisibleButtons, &TDBNavigator::SetVisibleButtons);
    property("BeforeAction", &TDBNavigator::BeforeAction);
    property("OnClick", &TDBNavigator::OnClick);
}
