#include "platform/dbgrids/wwDBGrid.h"

#include "platform/data/wwClient.h"
#include "platform/dbctrls/wwdbcomb.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/GridPublishing.h"

namespace {

// Finds the field's line "FIELD;Type;Parameters" in lines.
bool FindControlLine(const TStrings* lines, const AnsiString& fieldName, AnsiString& controlType,
                     AnsiString& parameters)
{
    for (Integer i = 0; i < lines->Count(); ++i) {
        const AnsiString line = lines->Strings(i);
        const auto first = line.find(';');
        if (first == AnsiString::npos || !SameText(Trim(line.substr(0, first)), fieldName))
            continue;
        const auto second = line.find(';', first + 1);
        controlType = line.substr(first + 1, second == AnsiString::npos ? AnsiString::npos : second - first - 1);
        parameters = second == AnsiString::npos ? AnsiString() : line.substr(second + 1);
        return true;
    }
    return false;
}

} // namespace

TwwDBGrid::TwwDBGrid(TComponent* owner) : TCustomDBGrid(owner), m_controlType(new TStringList)
{
}

TwwDBGrid::~TwwDBGrid() = default;

void TwwDBGrid::SetTitleButtons(bool value)
{
    if (value == m_titleButtons)
        return;
    m_titleButtons = value;
    Invalidate();
}

void TwwDBGrid::SetTitleAlignment(TAlignment alignment)
{
    if (alignment == m_titleAlignment)
        return;
    m_titleAlignment = alignment;
    Invalidate();
}

void TwwDBGrid::SetTitleImageList(TCustomImageList* list)
{
    if (list == m_titleImageList)
        return;
    if (m_titleImageList)
        m_titleImageList->RemoveFreeNotification(this);
    m_titleImageList = list;
    if (m_titleImageList)
        m_titleImageList->FreeNotification(this);
    Invalidate();
}

void TwwDBGrid::Notification(TComponent* component, TOperation operation)
{
    TCustomDBGrid::Notification(component, operation);
    if (operation == opRemove && component == m_titleImageList)
        m_titleImageList = nullptr;
}

// ---- control types --------------------------------------------------------------------------------------------

void TwwDBGrid::SetControlTypeLines(const TStrings* lines)
{
    m_controlType->Assign(lines);
    AttachCustomEditors();
    Invalidate();
}

void TwwDBGrid::SetControlType(const AnsiString& fieldName, const AnsiString& controlType,
                               const AnsiString& parameters)
{
    const AnsiString line = fieldName + ";" + controlType + (parameters.empty() ? "" : ";" + parameters);
    for (Integer i = 0; i < m_controlType->Count(); ++i) {
        const AnsiString existing = m_controlType->Strings(i);
        if (SameText(Trim(existing.substr(0, existing.find(';'))), fieldName)) {
            m_controlType->SetStrings(i, line);
            AttachCustomEditors();
            Invalidate();
            return;
        }
    }
    m_controlType->Add(line);
    AttachCustomEditors();
    Invalidate();
}

bool TwwDBGrid::GetControlType(const AnsiString& fieldName, AnsiString& controlType, AnsiString& parameters) const
{
    controlType.clear();
    parameters.clear();
    if (FindControlLine(m_controlType.get(), fieldName, controlType, parameters))
        return true;
    TDataSet* dataSet = DataLink()->DataSet();
    if (auto* ww = dynamic_cast<TwwClientDataSet*>(dataSet))
        return ww->GetControlType(fieldName, controlType, parameters);
    return false;
}

bool TwwDBGrid::CheckBoxValues(TField* field, AnsiString& checked, AnsiString& unchecked) const
{
    AnsiString type;
    AnsiString parameters;
    if (!field || !GetControlType(field->FieldName(), type, parameters) || !SameText(Trim(type), "CheckBox"))
        return false;
    const auto separator = parameters.find(';');
    checked = parameters.substr(0, separator);
    unchecked = separator == AnsiString::npos ? AnsiString() : parameters.substr(separator + 1);
    return true;
}

bool TwwDBGrid::FieldCheckBoxState(TField* field, TCheckBoxState& state) const
{
    AnsiString checked;
    AnsiString unchecked;
    if (!CheckBoxValues(field, checked, unchecked))
        return false;
    // A field whose text comes from its OnGetText (a calculated mark) is checked by that text.
    const AnsiString value = field->OnGetText ? field->Text() : field->AsString();
    if (SameText(value, checked))
        state = cbChecked;
    else if (SameText(value, unchecked))
        state = cbUnchecked;
    else
        state = cbGrayed;
    return true;
}

void TwwDBGrid::ToggleCheckBox(TField* field)
{
    AnsiString checked;
    AnsiString unchecked;
    if (!CheckBoxValues(field, checked, unchecked))
        return;
    field->SetAsString(SameText(field->AsString(), checked) ? unchecked : checked);
}

TWinControl* TwwDBGrid::CustomEditor(TField* field) const
{
    AnsiString type;
    AnsiString name;
    if (!field || !GetControlType(field->FieldName(), type, name) || !SameText(Trim(type), "CustomEdit"))
        return nullptr;
    TComponent* owner = Owner();
    if (!owner || Trim(name).empty())
        return nullptr;
    return dynamic_cast<TWinControl*>(owner->FindComponent(Trim(name)));
}

const TwwDBCustomComboBox* TwwDBGrid::MappingCombo(TField* field) const
{
    const auto* combo = dynamic_cast<const TwwDBCustomComboBox*>(CustomEditor(field));
    return combo && combo->MapList() ? combo : nullptr;
}

AnsiString TwwDBGrid::CellText(TField* field) const
{
    return AnsiString(TwwDBGridCellText(*this, field).Read());
}

// ---- TwwDBGridCellText ----------------------------------------------------------------------------------------

TwwDBGridCellText::TwwDBGridCellText(const TwwDBGrid& grid, TField* field)
    : m_field(field), m_combo(field ? grid.MappingCombo(field) : nullptr)
{
}

std::string_view TwwDBGridCellText::Read()
{
    if (!m_field)
        return {};
    std::string_view stored;
    if (!m_combo && m_field->StoredDisplayText(stored))
        return stored;
    m_text = m_combo ? m_combo->GetComboDisplay(m_field->AsString()) : m_field->DisplayText();
    return m_text;
}

void TwwDBGrid::ColumnsChanged()
{
    AttachCustomEditors();
}

void TwwDBGrid::AttachCustomEditors()
{
    // A field's custom control lives inside the grid, hidden until its cell is edited.
    for (const TDBGridColumn& column : Columns()) {
        TWinControl* editor = CustomEditor(column.Field);
        if (!editor || editor->Parent() == this)
            continue;
        editor->SetVisible(false);
        editor->SetParent(this);
    }
}

// ---- hooks ----------------------------------------------------------------------------------------------------

void TwwDBGrid::CalcCellColors(TField* field, TGridDrawState state, bool highlight, TFont* font, TBrush* brush)
{
    if (OnCalcCellColors)
        OnCalcCellColors(this, field, state, highlight, font, brush);
}

void TwwDBGrid::CalcTitleAttributes(const AnsiString& fieldName, TFont* font, TBrush* brush, TAlignment& alignment)
{
    alignment = m_titleAlignment;
    if (OnCalcTitleAttributes)
        OnCalcTitleAttributes(this, fieldName, font, brush, alignment);
}

Integer TwwDBGrid::TitleImageIndex(TField* field)
{
    Integer index = -1;
    if (OnCalcTitleImage)
        OnCalcTitleImage(this, field, index);
    return index;
}

void TwwDBGrid::TitleClick(Integer dataCol)
{
    TField* field = Fields(dataCol);
    if (m_titleButtons && field && OnTitleButtonClick)
        OnTitleButtonClick(this, field->FieldName());
}

bool TwwDBGrid::CanInsertByKey() const
{
    return m_keyOptions.Contains(dgAllowInsert) && TCustomDBGrid::CanInsertByKey();
}

bool TwwDBGrid::CanDeleteByKey() const
{
    return m_keyOptions.Contains(dgAllowDelete) && TCustomDBGrid::CanDeleteByKey();
}

PUBLISHED(TwwDBGrid, TCustomDBGrid)
{
    property("DataSource", &TCustomDBGrid::DataSource, &TCustomDBGrid::SetDataSource);
    property("Options", &TCustomDBGrid::Options, &TCustomDBGrid::SetOptions);
    property("KeyOptions", &TwwDBGrid::KeyOptions, &TwwDBGrid::SetKeyOptions);
    property("MultiSelectOptions", &TwwDBGrid::MultiSelectOptions, &TwwDBGrid::SetMultiSelectOptions);
    property("ReadOnly", &TCustomDBGrid::ReadOnly, &TCustomDBGrid::SetReadOnly).Default(false);
    property("FixedCols", &TCustomDBGrid::FixedDataCols, &TCustomDBGrid::SetFixedDataCols).Default(0);
    property("TitleButtons", &TwwDBGrid::TitleButtons, &TwwDBGrid::SetTitleButtons).Default(false);
    property("TitleAlignment", &TwwDBGrid::TitleAlignment, &TwwDBGrid::SetTitleAlignment);
    property("TitleLines", &TwwDBGrid::TitleLines, &TwwDBGrid::SetTitleLines).Default(1);
    property("TitleColor", &TCustomGrid::FixedColor, &TCustomGrid::SetFixedColor);
    property("TitleFont", &TCustomDBGrid::TitleFont, &TCustomDBGrid::SetTitleFont);
    property("TitleImageList", &TwwDBGrid::TitleImageList, &TwwDBGrid::SetTitleImageList);
    property("ControlType", &TwwDBGrid::ControlType, &TwwDBGrid::SetControlTypeLines);
    YR_PUBLISH_GRID_CONTROL();
    property("OnCalcCellColors", &TwwDBGrid::OnCalcCellColors);
    property("OnCalcTitleAttributes", &TwwDBGrid::OnCalcTitleAttributes);
    property("OnCalcTitleImage", &TwwDBGrid::OnCalcTitleImage);
    property("OnTitleButtonClick", &TwwDBGrid::OnTitleButtonClick);
    YR_PUBLISH_DBGRID_EVENTS();
}
