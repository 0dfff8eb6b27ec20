// The data grid's scroll bars and wheel: the vertical bar stands at the current record among the records held,
// and it and the wheel move the record.
#include "platform/dbgrids/DBGrids.h"

#include <algorithm>

bool TCustomDBGrid::ScrollBarNeeded(bool vertical, Integer extent) const
{
    return vertical || TCustomGrid::ScrollBarNeeded(vertical, extent);
}

void TCustomDBGrid::ScrollBarRange(bool vertical, Integer& min, Integer& max, Integer& page, Integer& position) const
{
    if (!vertical) {
        TCustomGrid::ScrollBarRange(vertical, min, max, page, position);
        return;
    }
    min = 1;
    max = 1;
    page = 1;
    position = 1;
    TDataSet* dataSet = m_dataLink->DataSet();
    if (!DataLinkActive() || !dataSet)
        return;
    // Only the records fetched so far are known; a record being inserted stands where the cursor is.
    const Integer count = dataSet->RecordCount();
    max = std::max(1, count);
    page = std::max(1, std::min(VisibleDataRows(), count));
    const Integer recNo = dataSet->RecNo();
    position = recNo > 0 ? recNo : (dataSet->Eof() ? max : 1);
}

void TCustomDBGrid::ScrollBarsToggled()
{
    TCustomGrid::ScrollBarsToggled();
    if (!m_layoutLock)
        UpdateRowCount();
}

void TCustomDBGrid::Scroll(bool vertical, Word code, Integer pos)
{
    TDataSet* dataSet = m_dataLink->DataSet();
    if (!vertical || !DataLinkActive() || !dataSet) {
        if (!vertical)
            TCustomGrid::Scroll(vertical, code, pos);
        return;
    }
    switch (code) {
    case SB_LINEUP: MoveRecord(-1, false); break;
    case SB_LINEDOWN: MoveRecord(1, false); break;
    case SB_PAGEUP: MoveRecord(-VisibleDataRows(), false); break;
    case SB_PAGEDOWN: MoveRecord(VisibleDataRows(), false); break;
    // The dragged thumb moves the record when it is let go; a drag to the end goes to the last record fetched.
    case SB_THUMBPOSITION:
        if (pos >= 1 && pos != dataSet->RecNo())
            dataSet->SetRecNo(std::min(pos, std::max(1, dataSet->RecordCount())));
        break;
    case SB_TOP: dataSet->First(); break;
    case SB_BOTTOM: dataSet->Last(); break;
    default: break;
    }
}

bool TCustomDBGrid::DoMouseWheelDown(TShiftState shift, TPoint mousePos)
{
    if (!DataLinkActive())
        return TCustomGrid::DoMouseWheelDown(shift, mousePos);
    MoveRecord(1, false);
    return true;
}

bool TCustomDBGrid::DoMouseWheelUp(TShiftState shift, TPoint mousePos)
{
    if (!DataLinkActive())
        return TCustomGrid::DoMouseWheelUp(shift, mousePos);
    MoveRecord(-1, false);
    return true;
}
