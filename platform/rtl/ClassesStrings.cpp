// TStrings and TStringList.
#include "platform/rtl/Classes.h"

#include "platform/rtl/ClassesText.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>

using namespace yr_classes;

// ---------------------------------------------------------------------------------------------------------------
// TStrings

Integer TStrings::Add(const AnsiString& s)
{
    const Integer index = Count();
    Insert(index, s);
    return index;
}

Integer TStrings::AddObject(const AnsiString& s, TObject* object)
{
    const Integer index = Add(s);
    PutObject(index, object);
    return index;
}

void TStrings::AddStrings(const TStrings* strings)
{
    if (!strings)
        return;
    const Integer count = strings->Count();  // fixed first: a list may add itself
    BeginUpdate();
    try {
        for (Integer i = 0; i < count; ++i)
            AddObject(strings->Get(i), strings->GetObject(i));
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::InsertObject(Integer index, const AnsiString& s, TObject* object)
{
    Insert(index, s);
    PutObject(index, object);
}

void TStrings::Exchange(Integer index1, Integer index2)
{
    BeginUpdate();
    try {
        const AnsiString s = Get(index1);
        TObject* object = GetObject(index1);
        Put(index1, Get(index2));
        PutObject(index1, GetObject(index2));
        Put(index2, s);
        PutObject(index2, object);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::Move(Integer curIndex, Integer newIndex)
{
    if (curIndex == newIndex)
        return;
    BeginUpdate();
    try {
        const AnsiString s = Get(curIndex);
        TObject* object = GetObject(curIndex);
        Delete(curIndex);
        InsertObject(newIndex, s, object);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::Assign(const TPersistent* source)
{
    if (const auto* strings = dynamic_cast<const TStrings*>(source)) {
        if (strings == this)
            return;
        BeginUpdate();
        try {
            Clear();
            AddStrings(strings);
        } catch (...) {
            EndUpdate();
            throw;
        }
        EndUpdate();
        return;
    }
    TPersistent::Assign(source);
}

bool TStrings::Equals(const TStrings* strings) const
{
    if (!strings || strings->Count() != Count())
        return false;
    for (Integer i = 0; i < Count(); ++i)
        if (Get(i) != strings->Get(i))
            return false;
    return true;
}

Integer TStrings::IndexOf(const AnsiString& s) const
{
    for (Integer i = 0; i < Count(); ++i)
        if (CompareStrings(Get(i), s) == 0)
            return i;
    return -1;
}

Integer TStrings::IndexOfName(const AnsiString& name) const
{
    for (Integer i = 0; i < Count(); ++i) {
        const AnsiString s = Get(i);
        const size_t p = FindByte(s, m_nameValueSeparator);
        if (p != AnsiString::npos && CompareStrings(s.substr(0, p), name) == 0)
            return i;
    }
    return -1;
}

Integer TStrings::IndexOfObject(const TObject* object) const
{
    for (Integer i = 0; i < Count(); ++i)
        if (GetObject(i) == object)
            return i;
    return -1;
}

AnsiString TStrings::Names(Integer index) const
{
    const AnsiString s = Get(index);
    const size_t p = FindByte(s, m_nameValueSeparator);
    return p == AnsiString::npos ? AnsiString() : s.substr(0, p);
}

AnsiString TStrings::Values(const AnsiString& name) const
{
    const Integer index = IndexOfName(name);
    return index < 0 ? AnsiString() : ValueFromIndex(index);
}

void TStrings::SetValues(const AnsiString& name, const AnsiString& value)
{
    const Integer index = IndexOfName(name);
    if (value.empty()) {
        if (index >= 0)
            Delete(index);
        return;
    }
    const AnsiString line = name + m_nameValueSeparator + value;
    if (index < 0)
        Add(line);
    else
        PutNameValue(index, line);
}

AnsiString TStrings::ValueFromIndex(Integer index) const
{
    // A line without a separator has no value (not the line minus its first character).
    if (index < 0)
        return {};
    const AnsiString s = Get(index);
    const size_t p = FindByte(s, m_nameValueSeparator);
    return p == AnsiString::npos ? AnsiString() : s.substr(p + 1);
}

void TStrings::SetValueFromIndex(Integer index, const AnsiString& value)
{
    if (value.empty()) {
        if (index >= 0)
            Delete(index);
        return;
    }
    if (index < 0) {
        Add(m_nameValueSeparator + value);
        return;
    }
    PutNameValue(index, Names(index) + m_nameValueSeparator + value);
}

AnsiString TStrings::Text() const
{
    AnsiString result;
    for (Integer i = 0; i < Count(); ++i) {
        result += Get(i);
        result += "\r\n";
    }
    return result;
}

void TStrings::SetText(const AnsiString& text)
{
    ReplaceLines(*this, SplitLines(text));
}

AnsiString TStrings::CommaText() const
{
    return JoinDelimited(*this, ',', '"', false);
}

void TStrings::SetCommaText(const AnsiString& text)
{
    ReplaceLines(*this, SplitDelimited(text, ',', '"', false));
}

AnsiString TStrings::DelimitedText() const
{
    return JoinDelimited(*this, m_delimiter, m_quoteChar, m_strictDelimiter);
}

void TStrings::SetDelimitedText(const AnsiString& text)
{
    ReplaceLines(*this, SplitDelimited(text, m_delimiter, m_quoteChar, m_strictDelimiter));
}

void TStrings::BeginUpdate()
{
    // Announced before counting, so the list's OnChanging still fires for the block as a whole.
    if (m_updateCount == 0)
        SetUpdateState(true);
    ++m_updateCount;
}

void TStrings::EndUpdate()
{
    if (m_updateCount <= 0)
        return;
    if (--m_updateCount == 0)
        SetUpdateState(false);
}

void TStrings::Put(Integer index, const AnsiString& s)
{
    TObject* object = GetObject(index);
    Delete(index);
    InsertObject(index, s, object);
}

TObject* TStrings::GetObject(Integer) const
{
    return nullptr;
}

void TStrings::PutObject(Integer, TObject*)
{
}

void TStrings::SetUpdateState(bool)
{
}

Integer TStrings::CompareStrings(const AnsiString& s1, const AnsiString& s2) const
{
    return CompareTextIgnoringCase(s1, s2);
}

void TStrings::Error(const char* messageFormat, Integer data)
{
    throw EStringListError(FormatInteger(messageFormat, data));
}

// ---------------------------------------------------------------------------------------------------------------
// TStringList

namespace {

constexpr const char* kListIndexError = "List index out of bounds (%d)";
constexpr const char* kSortedListError = "Operation not allowed on sorted list";
constexpr const char* kDuplicateString = "String list does not allow duplicates";
constexpr const char* kListCapacityError = "List capacity out of bounds (%d)";

} // namespace

Integer TStringList::CompareItems(TStringList* list, Integer index1, Integer index2)
{
    return list->CompareStrings(list->m_items[index1].String, list->m_items[index2].String);
}

TStringList::~TStringList()
{
    // Handlers must not hear about the list's own end.
    OnChange = nullptr;
    OnChanging = nullptr;
}

void TStringList::CheckIndex(Integer index) const
{
    if (index < 0 || index >= Count())
        Error(kListIndexError, index);
}

AnsiString TStringList::Get(Integer index) const
{
    CheckIndex(index);
    return m_items[index].String;
}

TObject* TStringList::GetObject(Integer index) const
{
    CheckIndex(index);
    return m_items[index].Object;
}

void TStringList::Put(Integer index, const AnsiString& s)
{
    if (m_sorted)
        Error(kSortedListError, 0);
    CheckIndex(index);
    Changing();
    m_items[index].String = s;
    Changed();
}

void TStringList::PutObject(Integer index, TObject* object)
{
    CheckIndex(index);
    Changing();
    m_items[index].Object = object;
    Changed();
}

void TStringList::PutNameValue(Integer index, const AnsiString& line)
{
    if (!m_sorted) {
        Put(index, line);
        return;
    }
    // A sorted list cannot replace in place: re-file the line, keeping its object.
    BeginUpdate();
    try {
        TObject* object = m_items[index].Object;
        Delete(index);
        AddObject(line, object);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

Integer TStringList::Add(const AnsiString& s)
{
    return AddObject(s, nullptr);
}

Integer TStringList::AddObject(const AnsiString& s, TObject* object)
{
    Integer index = Count();
    if (m_sorted && Find(s, index)) {
        if (m_duplicates == dupIgnore)
            return index;
        if (m_duplicates == dupError)
            Error(kDuplicateString, 0);
    }
    InsertItem(index, s, object);
    return index;
}

void TStringList::Insert(Integer index, const AnsiString& s)
{
    InsertObject(index, s, nullptr);
}

void TStringList::InsertObject(Integer index, const AnsiString& s, TObject* object)
{
    if (m_sorted)
        Error(kSortedListError, 0);
    if (index < 0 || index > Count())
        Error(kListIndexError, index);
    InsertItem(index, s, object);
}

void TStringList::InsertItem(Integer index, const AnsiString& s, TObject* object)
{
    Changing();
    m_items.insert(m_items.begin() + index, Item{s, object});
    Changed();
}

void TStringList::Delete(Integer index)
{
    CheckIndex(index);
    Changing();
    m_items.erase(m_items.begin() + index);
    Changed();
}

void TStringList::Clear()
{
    if (m_items.empty())
        return;
    Changing();
    m_items.clear();
    m_items.shrink_to_fit();
    Changed();
}

void TStringList::Exchange(Integer index1, Integer index2)
{
    CheckIndex(index1);
    CheckIndex(index2);
    Changing();
    std::swap(m_items[index1], m_items[index2]);
    Changed();
}

void TStringList::Move(Integer curIndex, Integer newIndex)
{
    // Refuse before deleting, so a sorted list never loses the line it could not re-insert.
    if (curIndex != newIndex && m_sorted)
        Error(kSortedListError, 0);
    CheckIndex(curIndex);
    if (newIndex < 0 || newIndex >= Count())
        Error(kListIndexError, newIndex);
    TStrings::Move(curIndex, newIndex);
}

Integer TStringList::IndexOf(const AnsiString& s) const
{
    if (!m_sorted)
        return TStrings::IndexOf(s);
    Integer index = -1;
    return Find(s, index) ? index : -1;
}

bool TStringList::Find(const AnsiString& s, Integer& index) const
{
    bool found = false;
    Integer low = 0;
    Integer high = Count() - 1;
    while (low <= high) {
        const Integer middle = (low + high) / 2;
        const Integer c = CompareStrings(m_items[middle].String, s);
        if (c < 0) {
            low = middle + 1;
        } else {
            high = middle - 1;
            if (c == 0) {
                found = true;
                // With duplicates refused the first hit is the place; with them accepted, the first of the run.
                if (m_duplicates != dupAccept)
                    low = middle;
            }
        }
    }
    index = low;
    return found;
}

void TStringList::Sort()
{
    CustomSort(&CompareItems);
}

void TStringList::CustomSort(TStringListSortCompare compare)
{
    if (m_sorted || Count() <= 1)
        return;
    ResortBy(compare);
}

void TStringList::ResortBy(TStringListSortCompare compare)
{
    if (Count() <= 1)
        return;
    Changing();
    QuickSort(0, Count() - 1, compare);
    Changed();
}

// The class library's partition scheme, kept so equal keys end up in the same order as there.
void TStringList::QuickSort(Integer left, Integer right, TStringListSortCompare compare)
{
    Integer i = 0;
    do {
        i = left;
        Integer j = right;
        Integer pivot = (left + right) >> 1;
        do {
            while (compare(this, i, pivot) < 0)
                ++i;
            while (compare(this, j, pivot) > 0)
                --j;
            if (i <= j) {
                std::swap(m_items[i], m_items[j]);
                if (pivot == i)
                    pivot = j;
                else if (pivot == j)
                    pivot = i;
                ++i;
                --j;
            }
        } while (i <= j);
        if (left < j)
            QuickSort(left, j, compare);
        left = i;
    } while (i < right);
}

void TStringList::SetSorted(bool sorted)
{
    if (m_sorted == sorted)
        return;
    if (sorted)
        Sort();
    m_sorted = sorted;
}

void TStringList::SetCaseSensitive(bool caseSensitive)
{
    if (m_caseSensitive == caseSensitive)
        return;
    m_caseSensitive = caseSensitive;
    // A sorted list must follow the new comparison, or Find would search a wrongly ordered list.
    if (m_sorted)
        ResortBy(&CompareItems);
}

void TStringList::SetCapacity(Integer capacity)
{
    if (capacity < Count())
        Error(kListCapacityError, capacity);
    m_items.reserve(static_cast<size_t>(capacity));
}

void TStringList::SetUpdateState(bool updating)
{
    if (updating)
        Changing();
    else
        Changed();
}

Integer TStringList::CompareStrings(const AnsiString& s1, const AnsiString& s2) const
{
    return m_caseSensitive ? CompareTextCaseSensitive(s1, s2) : CompareTextIgnoringCase(s1, s2);
}

void TStringList::Changed()
{
    if (UpdateCount() == 0)
        OnChange(this);
}

void TStringList::Changing()
{
    if (UpdateCount() == 0)
        OnChanging(this);
}
