// The grid library's data grid: the class library's data grid with cell and title colour events, title buttons
// with images, keyboard insert/delete permissions, multi-select by bookmarks, and per-field controls named by
// ControlType lines ("FIELD;CheckBox;Y;N" shows a check box, "FIELD;CustomEdit;cboName" edits the field with the
// owner's control cboName placed over the cell). The lines are the grid's own, then its client dataset's.
#pragma once

#include "platform/dbgrids/DBGrids.h"

#include <memory>

PUBLISHED_ENUM(TwwDBGridKeyOption, dgEnterToTab, dgAllowDelete, dgAllowInsert);
PUBLISHED_SET(TwwDBGridKeyOptions, TwwDBGridKeyOption);
PUBLISHED_ENUM(TwwDBGridMultiSelectOption, msoAutoUnselect, msoShiftSelect);
PUBLISHED_SET(TwwDBGridMultiSelectOptions, TwwDBGridMultiSelectOption);

using TwwCalcCellColorsEvent = TEvent<void(TObject* sender, TField* field, TGridDrawState state, bool highlight,
                                           TFont* font, TBrush* brush)>;
using TwwCalcTitleAttributesEvent =
    TEvent<void(TObject* sender, const AnsiString& fieldName, TFont* font, TBrush* brush, TAlignment& alignment)>;
using TwwCalcTitleImageEvent = TEvent<void(TObject* sender, TField* field, Integer& imageIndex)>;
using TwwTitleButtonClickEvent = TEvent<void(TObject* sender, const AnsiString& fieldName)>;
PUBLISHED_EVENT(TwwCalcCellColorsEvent);
PUBLISHED_EVENT(TwwCalcTitleAttributesEvent);
PUBLISHED_EVENT(TwwCalcTitleImageEvent);
PUBLISHED_EVENT(TwwTitleButtonClickEvent);

class TwwDBCustomComboBox;

class TwwDBGrid : public TCustomDBGrid {
    DECLARE_CLASS(TwwDBGrid, TCustomDBGrid)
public:
    explicit TwwDBGrid(TComponent* owner);
    ~TwwDBGrid() override;

    TwwDBGridKeyOptions KeyOptions() const { return m_keyOptions; }
    void SetKeyOptions(TwwDBGridKeyOptions options) { m_keyOptions = options; }
    TwwDBGridMultiSelectOptions MultiSelectOptions() const { return m_multiSelectOptions; }
    void SetMultiSelectOptions(TwwDBGridMultiSelectOptions options) { m_multiSelectOptions = options; }
    bool TitleButtons() const { return m_titleButtons; }
    void SetTitleButtons(bool value);
    TAlignment TitleAlignment() const { return m_titleAlignment; }
    void SetTitleAlignment(TAlignment alignment);
    Integer TitleLines() const { return m_titleLines; }
    void SetTitleLines(Integer lines) { m_titleLines = std::max(1, lines); }
    TCustomImageList* TitleImageList() const { return m_titleImageList; }
    void SetTitleImageList(TCustomImageList* list);

    // The text the grid shows in a data column for the current record ("" outside the columns).
    AnsiString GetFieldValue(Integer dataCol) const
    {
        return Fields(dataCol) ? CellText(Fields(dataCol)) : AnsiString();
    }

    // Selected records: bookmarks in selection order.
    const std::vector<TBookmark>& SelectedList() const { return SelectedRows(); }
    bool IsSelected() const { return CurrentRowSelected(); }
    void SelectRecord() { SetCurrentRowSelected(true); }
    void UnselectRecord() { SetCurrentRowSelected(false); }
    void InvertRecordSelection() { SetCurrentRowSelected(!CurrentRowSelected()); }
    void SelectAll() { SelectAllRows(); }
    void UnselectAll() { ClearSelectedRows(); }

    // The grid's own ControlType lines ("FIELD;Type;Parameters"); a field's line here wins over the dataset's.
    TStrings* ControlType() const { return m_controlType.get(); }
    void SetControlTypeLines(const TStrings* lines);
    // Sets the field's line: "CheckBox" with "checked;unchecked", or "CustomEdit" with a component name.
    void SetControlType(const AnsiString& fieldName, const AnsiString& controlType, const AnsiString& parameters);
    bool GetControlType(const AnsiString& fieldName, AnsiString& controlType, AnsiString& parameters) const;

    TwwCalcCellColorsEvent OnCalcCellColors;
    TwwCalcTitleAttributesEvent OnCalcTitleAttributes;
    TwwCalcTitleImageEvent OnCalcTitleImage;
    TwwTitleButtonClickEvent OnTitleButtonClick;

protected:
    void CalcCellColors(TField* field, TGridDrawState state, bool highlight, TFont* font, TBrush* brush) override;
    void CalcTitleAttributes(const AnsiString& fieldName, TFont* font, TBrush* brush, TAlignment& alignment) override;
    Integer TitleImageIndex(TField* field) override;
    TCustomImageList* TitleImages() const override { return m_titleImageList; }
    // A field edited by a combo box with a map list shows the item's display text for its stored value.
    AnsiString CellText(TField* field) const override;
    bool FieldCheckBoxState(TField* field, TCheckBoxState& state) const override;
    void ToggleCheckBox(TField* field) override;
    TWinControl* CustomEditor(TField* field) const override;
    bool CanInsertByKey() const override;
    bool CanDeleteByKey() const override;
    bool EnterActsAsTab() const override { return m_keyOptions.Contains(dgEnterToTab); }
    bool ClickUnselects() const override { return m_multiSelectOptions.Contains(msoAutoUnselect); }
    bool ShiftSelects() const override { return m_multiSelectOptions.Contains(msoShiftSelect); }
    void TitleClick(Integer dataCol) override;
    void ColumnsChanged() override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TwwDBGridCellText;

    // The combo box with a map list that edits the field, whose item texts the grid shows; null when none.
    const TwwDBCustomComboBox* MappingCombo(TField* field) const;
    // The check-box values of a field: checked and unchecked texts; false when the field is no check box.
    bool CheckBoxValues(TField* field, AnsiString& checked, AnsiString& unchecked) const;
    void AttachCustomEditors();

    TwwDBGridKeyOptions m_keyOptions;
    TwwDBGridMultiSelectOptions m_multiSelectOptions;
    bool m_titleButtons = false;
    TAlignment m_titleAlignment = taLeftJustify;
    Integer m_titleLines = 1;
    TCustomImageList* m_titleImageList = nullptr;
    std::unique_ptr<TStringList, TObjectFree> m_controlType;
};

// The text a grid shows for one field (GetFieldValue's), read record after record as a search reads it: how the
// grid shows the field is worked out once, and a field that shows its stored bytes is read without a copy.
class TwwDBGridCellText {
public:
    // field may be null: every cell reads "".
    TwwDBGridCellText(const TwwDBGrid& grid, TField* field);
    // The text for the record the field reads now; valid until the next Read or a change of the record.
    std::string_view Read();

private:
    TField* m_field;
    const TwwDBCustomComboBox* m_combo;
    AnsiString m_text;
};
