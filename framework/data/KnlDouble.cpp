/*
 * Scans a dataset from first to last to number a new line or to find a second record with the same
 * key, and clones the cursor such scans can run on. The scans move the dataset they are given and
 * do not put it back.
 */
#include "framework/data/KnlDouble.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <vector>

namespace {

bool IsTextField(const TField* field)
{
    const TFieldType type = field->DataType();
    return type == ftString || type == ftFixedChar || type == ftWideString;
}

std::vector<AnsiString> SplitKeyNames(const AnsiString& list)
{
    std::vector<AnsiString> names;
    size_t start = 0;
    while (start <= list.size()) {
        // Without a further "+" the end is the text's length, and start then passes it and stops
        // the loop. "A+B" gives A and B; an empty list gives one empty name.
        const size_t end = std::min(list.find('+', start), list.size());
        names.push_back(Trim(list.substr(start, end - start)));
        start = end + 1;
    }
    return names;
}

AnsiString KeyText(TDataSet* dataSet, const std::vector<AnsiString>& names)
{
    AnsiString text;
    // The tab closes each value, so that "AB","C" and "A","BC" make different keys.
    for (const AnsiString& name : names)
        text += dataSet->FieldByName(name)->AsString() + '\t';
    return text;
}

} // namespace

void GetNextSeqNo(TDataSet* DataSet, const AnsiString& FieldName, AnsiString& No)
{
    No.clear();
    TField* field = DataSet->FindField(FieldName);
    if (!field)
        return;
    Int64 largest = 0;
    for (DataSet->First(); !DataSet->Eof(); DataSet->Next()) {
        Int64 value = 0;
        if (TryStrToInt64(Trim(field->AsString()), value))
            largest = std::max(largest, value);
    }
    const AnsiString digits = IntToStr(largest + 1);
    // For a text field DataSize counts one byte more than Size. With size 4 and 12 as the largest
    // number, width is 4 and the result "0013".
    const Integer width = field->DataSize() - 1;
    // A text field would cut a wider number into one that exists already.
    if (IsTextField(field) && Integer(digits.size()) > field->Size())
        throw EDatabaseError(Format("序号 %s 超出栏位 %s 的长度 %d", {digits, FieldName, field->Size()}));
    No = Integer(digits.size()) < width ? AnsiString(size_t(width) - digits.size(), '0') + digits : digits;
}

bool IsDuplicateKey(TDataSet* Clone, TField* Field, const AnsiString& KeyFields)
{
    TDataSet* edited = Field->DataSet();
    const std::vector<AnsiString> names =
        Trim(KeyFields).empty() ? std::vector<AnsiString>{Field->FieldName()} : SplitKeyNames(KeyFields);
    const AnsiString key = KeyText(edited, names);
    const Integer recNo = edited->RecNo();
    for (Clone->First(); !Clone->Eof(); Clone->Next()) {
        // The edited record is told apart by RecNo alone, so Clone has to show the same records in
        // the same order as the edited dataset.
        if (Clone->RecNo() != recNo && KeyText(Clone, names) == key)
            return true;
    }
    return false;
}

bool TryCloneCursor(TCustomClientDataSet* Source, TCustomClientDataSet* Clone)
{
    try {
        Clone->CloneCursor(Source, false, false);
        return true;
    } catch (...) {
        return false;
    }
}
