// TfrmSingle: the records' attachments, kept by the application server and shown through the attachment dialog.
#include "framework/forms/SingleCF.h"

#include "foundation/libLogs.h"
#include "framework/host/Brokers.h"
#include "platform/com/ComObj.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/StrUtils.h"
#include "platform/ui/Menus.h"

namespace {

const char* const kAttachmentDialog = "VezareZ.Class1";

} // namespace

// Fills the key list that HasAttachment searches and RemoveAttachments prunes. The old keys go
// first, so a failed statement leaves the list empty.
void TfrmSingle::LoadAttachmentKeys()
{
    m_attachmentKeys->Clear();
    // Sorting is off while keys are added and comes on once at the end; Find is a binary search
    // and needs the sorted list.
    m_attachmentKeys->SetSorted(false);
    const AnsiString statement = "SELECT DISTINCT KeyValues FROM $$ATTACH WHERE Parent=" +
                                 QuotedStr(Brokers->ProgramID) + " AND CompanyID=" + QuotedStr(Brokers->CompanyID);
    const Variant rows = Brokers->CallCounter(
        "SimpleSql", VarArrayOf({statement, AnsiString("KeyValues"), Brokers->Database, AnsiString("N")}));
    // The counter answers a text instead of rows when the statement failed: no key is known then.
    if (rows.IsArray() && VarArrayDimCount(rows) == 1) {
        for (Integer i = VarArrayLowBound(rows, 1); i <= VarArrayHighBound(rows, 1); ++i) {
            const Variant row = rows.Get({i});
            // Each row is an array holding the one selected column. A row of another shape, or one
            // without elements, adds no key.
            if (row.IsArray() && VarArrayDimCount(row) == 1 && VarArrayHighBound(row, 1) >= VarArrayLowBound(row, 1))
                m_attachmentKeys->Add(VarToStr(row.Get({VarArrayLowBound(row, 1)})));
        }
    }
    m_attachmentKeys->SetSorted(true);
}

bool TfrmSingle::HasAttachment()
{
    // The key is joined with "||" just as ShowAttachments joins it. An empty key never counts as
    // attached; index is there only because Find demands it.
    AnsiString keyText;
    KeyValues("||", keyText);
    Integer index = 0;
    return !keyText.empty() && m_attachmentKeys->Find(keyText, index);
}

void TfrmSingle::ShowAttachments()
{
    const TdmSingle* dm = SingleModule();
    // Insert state is refused outright; any state other than esEdit also needs miLast enabled.
    if (!AttachmentsEnabled || !dm || State == esInsert || !(State == esEdit || miLast->Enabled()))
        return;
    AnsiString keyText;
    KeyValues("||", keyText);
    if (keyText.empty())
        return;
    try {
        Variant dialog = CreateOleObject(kAttachmentDialog);
        // The field names get the same separator as the values, so both split alike: "A,B" becomes
        // "A||B".
        const AnsiString keyFields = StringReplace(dm->KeyFields, ",", "||", {rfReplaceAll});
        OleCall(dialog, "Init",
                {VarArrayOf({Variant(Brokers->CompanyID), Variant(Brokers->UserID), Variant(Brokers->ProgramID),
                             Variant(keyText), Variant(keyFields), Variant(AnsiString("1"))})});
        // Reading Handle would create the window, so 0 is passed while none exists.
        OlePut(dialog, "ParentHandle", Variant(Integer(HandleAllocated() ? Handle() : 0)));
        OleCall(dialog, "ShowModal");
    } catch (const Exception& e) {
        // A dialog that cannot be created or called leaves only a log entry; the caller is not
        // told.
        WriteAlertLog("Class SingleCF-Attach", e.Message(), "D");
    }
}

// Counts the rows the server still holds under KeyText and takes the key out of the list only at
// zero. False covers remaining rows and an unreadable answer alike, and then the list stays as it
// was.
bool TfrmSingle::RemoveAttachments(const AnsiString& KeyText)
{
    const AnsiString statement = "SELECT COUNT(*) AS Remaining FROM $$ATTACH WHERE Parent=" +
                                 QuotedStr(Brokers->ProgramID) + " AND CompanyID=" + QuotedStr(Brokers->CompanyID) +
                                 " AND KeyValues=" + QuotedStr(KeyText);
    const Variant rows = Brokers->CallCounter(
        "SimpleSql", VarArrayOf({statement, AnsiString("Remaining"), Brokers->Database, AnsiString("N")}));
    if (!rows.IsArray() || VarArrayDimCount(rows) != 1 || VarArrayHighBound(rows, 1) < VarArrayLowBound(rows, 1))
        return false;
    const Variant row = rows.Get({VarArrayLowBound(rows, 1)});
    // Text that is no number turns into -1, so it is not mistaken for a count of zero.
    if (!row.IsArray() || VarArrayHighBound(row, 1) < VarArrayLowBound(row, 1) ||
        StrToIntDef(VarToStr(row.Get({VarArrayLowBound(row, 1)})), -1) != 0)
        return false;
    Integer index = 0;
    // A key absent from the list is no failure: the result is still true.
    if (m_attachmentKeys->Find(KeyText, index))
        m_attachmentKeys->Delete(index);
    return true;
}
