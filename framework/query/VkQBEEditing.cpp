// TQBEForm: what the user edits in the dialog: the criteria grid's rows and keys, and the value editors of the
// advanced and detail pages with their key filters and date handling.
#include "framework/query/VkQBE.h"

#include "controls/Aligrid.h"
#include "controls/ChkList.h"
#include "foundation/libStrs.h"
#include "platform/graphics/Graphics.h"
#include "framework/data/RadicalCD.h"
#include "platform/data/DBClient.h"
#include "platform/dbctrls/wwdbcomb.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ComCtrlsListView.h"
#include "platform/ui/HintWnd.h"
#include "platform/ui/Messages.h"
#include "platform/ui/StdCtrls.h"

#include <algorithm>

namespace {

bool IsDigit(char Key) { return Key >= '0' && Key <= '9'; }

} // namespace

// ---- The criteria grid's rows ----

bool TQBEForm::CanAddGridRow() const
{
    // Row 0 is left out here and in the other row methods, so the criteria rows run from 1 to
    // RowCount() - 1. One blank field cell anywhere is enough to refuse a further row.
    for (Integer row = 1; row < sg1->RowCount(); ++row) {
        if (Trim(sg1->Cells(kFieldCol, row)).empty())
            return false;
    }
    // A lone criteria row (RowCount 2) must also have its operator and logic filled in. With more
    // rows only the field cells count: at RowCount 3, fields in rows 1 and 2 are enough.
    return sg1->RowCount() != 2 ||
           (!Trim(sg1->Cells(kOperatorCol, 1)).empty() && !Trim(sg1->Cells(kLogicCol, 1)).empty());
}

void TQBEForm::FillNewGridRow(Integer Row)
{
    // The operator choices are asked for per row. A row without a pick list keeps its operator
    // cell as it is; otherwise token 1 of the first tab-separated entry goes in.
    const TGridStrings* operators = sg1->GetCellPickList(kOperatorCol, Row);
    if (operators && operators->Count() > 0)
        sg1->SetCellText(kOperatorCol, Row, GetToken(operators->Strings(0), "\t", 1));
    sg1->SetCellText(kLogicCol, Row, "AND");
}

bool TQBEForm::AppendGridRow()
{
    if (!CanAddGridRow())
        return false;
    // The old count is the index of the new last row: with RowCount 3 the new row is 3 and the
    // count becomes 4.
    const Integer row = sg1->RowCount();
    sg1->SetRowCount(row + 1);
    FillNewGridRow(row);
    return true;
}

bool TQBEForm::InsertGridRow(Integer Row)
{
    // Row 0 and rows past the end are refused, as is any insert while CanAddGridRow finds an
    // unfinished row.
    if (!CanAddGridRow() || Row < 1 || Row >= sg1->RowCount())
        return false;
    sg1->InsertRow(Row);
    FillNewGridRow(Row);
    sg1->SetRow(Row);
    return true;
}

void TQBEForm::ClearGridRow(Integer Row)
{
    // Relies on the column constants from kFieldCol to kLogicCol being consecutive; a column
    // placed outside that range would keep its old text.
    for (Integer col = kFieldCol; col <= kLogicCol; ++col)
        sg1->SetCellText(col, Row, "");
    sg1->ResetPropCell(kValueCol, Row);
}

bool TQBEForm::RemoveEmptyGridRows()
{
    bool removed = false;
    // Runs from the bottom up, so that removing a row does not shift the rows still to be looked
    // at. With RowCount 4 and rows 2 and 3 empty, 3 goes, then 2, and the result is true.
    for (Integer row = sg1->RowCount() - 1; row >= 1; --row) {
        if (!Trim(sg1->Cells(kFieldCol, row)).empty())
            continue;
        if (sg1->RowCount() > 2) {
            sg1->RemoveRow(row);
            removed = true;
        } else {
            // The only criteria row is emptied rather than removed, so the grid keeps at least
            // one. This does not count as a removal, so callers go on as if nothing had changed.
            ClearGridRow(row);
        }
    }
    return removed;
}

void TQBEForm::RemoveGridRow(Integer Row)
{
    if (Row < 1 || Row >= sg1->RowCount())
        return;
    if (sg1->RowCount() > 2)
        sg1->RemoveRow(Row);
    else
        ClearGridRow(Row);
}

bool TQBEForm::NumericInput(Integer Row) const
{
    // A row out of range or a label without a record gives null and so false, and sg1KeyPress then
    // filters nothing.
    const TRecordInfo* record =
        Row >= 1 && Row < sg1->RowCount() ? RecordInfos()->FindByLabel(Trim(sg1->Cells(kFieldCol, Row))) : nullptr;
    return record && IsQBENumericKind(record->FieldType);
}

void TQBEForm::sg1SelectCell(TObject*, Integer ACol, Integer ARow, bool&)
{
    if (ARow < 1)
        return;
    // Entering a row fills in a blank operator or logic cell with the same defaults as
    // FillNewGridRow, but leaves cells that already hold text.
    const TGridStrings* operators = sg1->GetCellPickList(kOperatorCol, ARow);
    if (Trim(sg1->Cells(kOperatorCol, ARow)).empty() && operators && operators->Count() > 0)
        sg1->SetCellText(kOperatorCol, ARow, GetToken(operators->Strings(0), "\t", 1));
    if (Trim(sg1->Cells(kLogicCol, ARow)).empty())
        sg1->SetCellText(kLogicCol, ARow, "AND");
    if (ACol == kFieldCol)
        LastGridField = Trim(sg1->Cells(kFieldCol, ARow));
}

void TQBEForm::sg1KeyDown(TObject*, Word& Key, TShiftState Shift)
{
    switch (Key) {
    case VK_UP:
    case VK_DOWN:
        // When empty rows were removed the row numbers have changed, so the key is used up and the
        // grid does not move as well.
        if (Shift.Empty() && RemoveEmptyGridRows()) {
            Key = 0;
            return;
        }
        // Key is left alone here: after the append the grid handles the Down key itself and can
        // move into the new row. If AppendGridRow refuses, nothing is added.
        if (Key == VK_DOWN && Shift.Empty() && sg1->Row() == sg1->RowCount() - 1)
            AppendGridRow();
        return;
    case VK_INSERT:
        if (Shift.Empty()) {
            InsertGridRow(sg1->Row());
            Key = 0;
        }
        return;
    case VK_DELETE:
        // Only Ctrl+Delete removes a row; Delete with any other shift state stays with the grid.
        if (Shift == TShiftState{ssCtrl}) {
            RemoveGridRow(sg1->Row());
            Key = 0;
        }
        return;
    default: return;
    }
}

void TQBEForm::sg1KeyPress(TObject*, char& Key)
{
    if (sg1->Col() != kValueCol || !NumericInput(sg1->Row()))
        return;
    // Characters below the blank pass, so control keys keep working. The cast matters where char
    // is signed: bytes above 127 would be negative and pass as control characters.
    if (Key != '\b' && Key != '.' && !IsDigit(Key) && static_cast<unsigned char>(Key) >= ' ')
        Key = 0;
}

void TQBEForm::sg1MouseDown(TObject*, TMouseButton Button, TShiftState, Integer X, Integer Y)
{
    if (Button != mbLeft)
        return;
    Integer col = -1, row = -1;
    sg1->MouseToCell(X, Y, col, row);
    // Only a click on a row with a field tidies the grid. A click on an empty row must leave it in
    // place, or the user could not fill it in.
    if (row >= 1 && row < sg1->RowCount() && !Trim(sg1->Cells(kFieldCol, row)).empty())
        RemoveEmptyGridRows();
}

void TQBEForm::sg1WindowProc(TMessage& Message)
{
    // The order of the tests matters: rows are removed for wheel messages only. If some were
    // removed the message ends here, otherwise it goes on to m_gridWindowProc like the rest.
    if (Message.Msg == WM_MOUSEWHEEL && RemoveEmptyGridRows())
        return;
    m_gridWindowProc(Message);
}

// ---- The value editors of the advanced and detail pages ----

TField* TQBEForm::ChosenField(bool Detail) const
{
    const TComboBox* fields = Detail ? cboField2 : cboField;
    const TStringList* names = Detail ? DetailFieldNames() : FieldNames();
    TDataSet* dataSet = Detail ? DetailDataSet : MasterDataSet;
    // The combo's index is used directly in the name list, so both must keep the same order. No
    // dataset, no choice or an index past the names gives null.
    const Integer index = fields->ItemIndex();
    if (!dataSet || index < 0 || index >= names->Count())
        return nullptr;
    return dataSet->FindField(names->Strings(index));
}

void TQBEForm::SetUpValueField(bool Detail)
{
    TField* value = (Detail ? cdsTemp2 : cdsTemp)->FieldByName("QBE");
    // Everything is reset first, so that a mask or handler of the field chosen before does not
    // stay on when the new field needs none.
    value->SetEditMask("");
    value->OnGetText = {};
    value->OnSetText = {};
    value->OnValidate = {};
    const TField* field = ChosenField(Detail);
    const TfrmBase* owner = OwnerForm();
    auto* dm = owner ? dynamic_cast<TdmRadical*>(owner->DataModule) : nullptr;
    if (!field || !dm)
        return;
    const bool stampDate = SameText(field->FieldName(), "CREATE_DATE") || SameText(field->FieldName(), "MODI_DATE");
    // A field's kind is told by comparing its OnGetText with the data module's own handlers. The
    // two stamp fields count as dates by name, whatever handler they have.
    if (stampDate || field->OnGetText == Method(dm, &TdmRadical::DateFieldGetText)) {
        value->SetEditMask(dm->DateFieldEditMask());
        value->OnGetText = Method(dm, &TdmRadical::DateFieldGetText);
        value->OnSetText = Method(dm, &TdmRadical::DateFieldSetText);
        value->OnValidate = Method(dm, &TdmRadical::DateFieldValidate);
    } else if (field->OnGetText == Method(dm, &TdmRadical::YMFieldGetText)) {
        value->SetEditMask(dm->YMFieldEditMask());
        value->OnGetText = Method(dm, &TdmRadical::YMFieldGetText);
        value->OnSetText = Method(dm, &TdmRadical::YMFieldSetText);
        value->OnValidate = Method(dm, &TdmRadical::YMFieldValidate);
    } else if (field->OnGetText == Method(dm, &TdmRadical::YearFieldGetText)) {
        // Years get no mask and no validation; both stay cleared from the reset above.
        value->OnGetText = Method(dm, &TdmRadical::YearFieldGetText);
        value->OnSetText = Method(dm, &TdmRadical::YearFieldSetText);
    }
}

void TQBEForm::ValueKeyPress(bool Detail, char& Key)
{
    const TField* field = ChosenField(Detail);
    if (!field || !IsQBEPlainNumberKind(field->DataType()))
        return;
    if (static_cast<unsigned char>(Key) < ' ' || Key == '-' || IsDigit(Key))
        return;
    const TwwDBComboBox* combo = Detail ? cboValue2 : cboValue;
    // One decimal point is allowed: it is accepted after "12" but refused after "12.5".
    if (Key == '.' && combo->Text().find('.') == AnsiString::npos)
        return;
    Key = 0;
}

// ---- The scheme list ----

void TQBEForm::lstConditionKeyDown(TObject*, Word& Key, TShiftState Shift)
{
    if (Key != VK_F2 || !Shift.Empty())
        return;
    if (TListItem* item = lstCondition->Selected())
        item->EditCaption();
    // F2 is used up even when no scheme is selected.
    Key = 0;
}

// ---- The sort lists ----

void TQBEForm::ListBox2DragOver(TObject*, TObject* Source, Integer, Integer, TDragState, bool& Accept)
{
    Accept = Source == ListBox2;
}

void TQBEForm::ListBox2DragDrop(TObject*, TObject* Source, Integer X, Integer Y)
{
    const Integer from = ListBox2->ItemIndex();
    const Integer count = ListBox2->Items()->Count();
    if (Source != ListBox2 || from < 0 || from >= count)
        return;
    // Dropped below the last item: to the end.
    Integer to = ListBox2->ItemAtPos(Point(X, Y), true);
    // Of three items, the first dropped below the last gets to = 2.
    if (to < 0)
        to = count - 1;
    if (to == from)
        return;
    // The check mark, which stands for descending order, is read before the move and set again at
    // the new index, so that it stays with its item.
    const bool descending = ListBox2->GetChecked(from);
    ListBox2->Items()->Move(from, to);
    ListBox2->SetChecked(to, descending);
    ListBox2->SetItemIndex(to);
}

void TQBEForm::ShowLongItemHint(TCustomListBox* List, Integer X, Integer Y)
{
    const Integer index = List->ItemAtPos(Point(X, Y), true);
    // While the hint for this item is showing, further mouse moves do nothing, which avoids
    // redrawing it each time.
    if (index == HintItem && HintWindow->Active())
        return;
    HintItem = index;
    if (index < 0) {
        HideLongItemHint();
        return;
    }
    const AnsiString text = ReplaceAllStr(List->Items()->Strings(index), "\t", " ", true);
    // The text needs 4 pixels to spare: 97 wide in a client width of 100 makes 101, so the hint is
    // shown. Tabs were replaced first, so the measured text is the one displayed.
    if (MeasureText(List->Font(), text).cx + 4 <= List->ClientWidth()) {
        HideLongItemHint();
        // HideLongItemHint has just set HintItem to -1, so the index is put back.
        HintItem = index;
        return;
    }
    // Beside the item, kept inside the desktop.
    const TRect item = List->ItemRect(index);
    const TPoint at = List->ClientToScreen(Point(item.Left, item.Top));
    TRect rect = HintWindow->CalcHintRect(Screen->Width(), text, nullptr);
    const TRect desktop = Screen->DesktopRect();
    // The minimum keeps the right edge inside, the maximum then the left. On a desktop from 0 to
    // 1920, a hint 300 wide at 1700 moves to 1620; one wider than the desktop starts at its left
    // edge.
    const Integer left = std::max(desktop.Left, std::min(at.X, desktop.Right - rect.Right));
    const Integer top = std::max(desktop.Top, std::min(at.Y, desktop.Bottom - rect.Bottom));
    rect = Bounds(left, top, rect.Right, rect.Bottom);
    HintWindow->ActivateHint(rect, text);
}

void TQBEForm::HideLongItemHint()
{
    HintItem = -1;
    if (HintWindow && HintWindow->Active())
        HintWindow->ReleaseHandle();
}
