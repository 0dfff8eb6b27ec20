// TList, TCollection and TCollectionItem.
#include "platform/rtl/Classes.h"

#include "platform/rtl/ClassesText.h"

#include <algorithm>

using namespace yr_classes;

namespace {

constexpr const char* kListIndexError = "List index out of bounds (%d)";
constexpr const char* kListCapacityError = "List capacity out of bounds (%d)";
constexpr const char* kListCountError = "List count out of bounds (%d)";
constexpr const char* kInvalidProperty = "Invalid property value";

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// TList

TList::~TList()
{
    // Deletion notices would reach a derived class already gone; an owning list clears itself first.
}

void TList::Error(const char* messageFormat, Integer data)
{
    throw EListError(FormatInteger(messageFormat, data));
}

void TList::CheckIndex(Integer index) const
{
    if (index < 0 || index >= Count())
        Error(kListIndexError, index);
}

void TList::SetCount(Integer count)
{
    if (count < 0)
        Error(kListCountError, count);
    if (count >= Count()) {
        m_items.resize(static_cast<size_t>(count), nullptr);
        return;
    }
    for (Integer i = Count() - 1; i >= count; --i)
        Delete(i);
}

void TList::SetCapacity(Integer capacity)
{
    if (capacity < Count())
        Error(kListCapacityError, capacity);
    m_items.reserve(static_cast<size_t>(capacity));
}

void* TList::Items(Integer index) const
{
    CheckIndex(index);
    return m_items[static_cast<size_t>(index)];
}

void TList::SetItems(Integer index, void* item)
{
    CheckIndex(index);
    void*& slot = m_items[static_cast<size_t>(index)];
    if (slot == item)
        return;
    void* old = slot;
    slot = item;
    if (old)
        Notify(old, lnDeleted);
    if (item)
        Notify(item, lnAdded);
}

Integer TList::Add(void* item)
{
    m_items.push_back(item);
    if (item)
        Notify(item, lnAdded);
    return Count() - 1;
}

void TList::Insert(Integer index, void* item)
{
    if (index < 0 || index > Count())
        Error(kListIndexError, index);
    m_items.insert(m_items.begin() + index, item);
    if (item)
        Notify(item, lnAdded);
}

void TList::Delete(Integer index)
{
    CheckIndex(index);
    void* item = m_items[static_cast<size_t>(index)];
    m_items.erase(m_items.begin() + index);
    if (item)
        Notify(item, lnDeleted);
}

Integer TList::Remove(void* item)
{
    const Integer index = IndexOf(item);
    if (index >= 0)
        Delete(index);
    return index;
}

void* TList::Extract(void* item)
{
    const Integer index = IndexOf(item);
    if (index < 0)
        return nullptr;
    m_items.erase(m_items.begin() + index);
    Notify(item, lnExtracted);
    return item;
}

void TList::Clear()
{
    SetCount(0);
    m_items.shrink_to_fit();
}

void TList::Exchange(Integer index1, Integer index2)
{
    CheckIndex(index1);
    CheckIndex(index2);
    std::swap(m_items[static_cast<size_t>(index1)], m_items[static_cast<size_t>(index2)]);
}

void TList::Move(Integer curIndex, Integer newIndex)
{
    if (curIndex == newIndex)
        return;
    CheckIndex(curIndex);
    CheckIndex(newIndex);
    void* item = m_items[static_cast<size_t>(curIndex)];
    m_items.erase(m_items.begin() + curIndex);
    m_items.insert(m_items.begin() + newIndex, item);
}

Integer TList::IndexOf(const void* item) const
{
    const auto it = std::find(m_items.begin(), m_items.end(), item);
    return it == m_items.end() ? -1 : static_cast<Integer>(it - m_items.begin());
}

void TList::Pack()
{
    for (Integer i = Count() - 1; i >= 0; --i)
        if (!m_items[static_cast<size_t>(i)])
            Delete(i);
}

void TList::Sort(TListSortCompare compare)
{
    if (Count() > 1)
        QuickSort(0, Count() - 1, compare);
}

// The class library's partition scheme, so equal items keep the order they get there.
void TList::QuickSort(Integer left, Integer right, TListSortCompare compare)
{
    Integer i = 0;
    do {
        i = left;
        Integer j = right;
        void* pivot = m_items[static_cast<size_t>((left + right) >> 1)];
        do {
            while (compare(m_items[static_cast<size_t>(i)], pivot) < 0)
                ++i;
            while (compare(m_items[static_cast<size_t>(j)], pivot) > 0)
                --j;
            if (i <= j) {
                std::swap(m_items[static_cast<size_t>(i)], m_items[static_cast<size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (left < j)
            QuickSort(left, j, compare);
        left = i;
    } while (i < right);
}

void TList::Assign(const TList* source)
{
    if (!source || source == this)
        return;
    Clear();
    for (void* item : source->m_items)
        Add(item);
}

void TList::Notify(void*, TListNotification)
{
}

// ---------------------------------------------------------------------------------------------------------------
// TCollectionItem

TCollectionItem::TCollectionItem(TCollection* collection)
{
    // The constructor cannot check the item's class (it is not complete yet); TCollection::Add made it.
    if (collection)
        collection->InsertItem(this);
}

TCollectionItem::~TCollectionItem()
{
    if (m_collection)
        m_collection->RemoveItem(this);
}

void TCollectionItem::SetCollection(TCollection* collection)
{
    if (m_collection == collection)
        return;
    if (collection && !InheritsFrom(collection->ItemClass()))
        throw EListError(kInvalidProperty);
    if (m_collection)
        m_collection->RemoveItem(this);
    if (collection)
        collection->InsertItem(this);
}

Integer TCollectionItem::Index() const
{
    if (!m_collection)
        return -1;
    const auto& items = m_collection->m_items;
    const auto it = std::find(items.begin(), items.end(), this);
    return it == items.end() ? -1 : static_cast<Integer>(it - items.begin());
}

void TCollectionItem::SetIndex(Integer index)
{
    const Integer current = Index();
    if (current < 0 || current == index)
        return;
    auto& items = m_collection->m_items;
    if (index < 0 || index >= static_cast<Integer>(items.size()))
        throw EListError(FormatInteger(kListIndexError, index));
    items.erase(items.begin() + current);
    items.insert(items.begin() + index, this);
    Changed(true);
}

AnsiString TCollectionItem::DisplayName() const
{
    return ClassName();
}

AnsiString TCollectionItem::GetNamePath() const
{
    if (!m_collection)
        return ClassName();
    return m_collection->GetNamePath() + "[" + std::to_string(Index()) + "]";
}

void TCollectionItem::Changed(bool allItems)
{
    if (m_collection && m_collection->m_updateCount == 0)
        m_collection->Update(allItems ? nullptr : this);
}

TPersistent* TCollectionItem::GetOwner() const
{
    return m_collection;
}

// ---------------------------------------------------------------------------------------------------------------
// TCollection

TCollection::TCollection(TClass itemClass) : m_itemClass(itemClass)
{
}

TCollection::~TCollection()
{
    m_updateCount = 1;
    Clear();
}

TCollectionItem* TCollection::Items(Integer index) const
{
    if (index < 0 || index >= Count())
        throw EListError(FormatInteger(kListIndexError, index));
    return m_items[static_cast<size_t>(index)];
}

void TCollection::SetItems(Integer index, const TCollectionItem* source)
{
    Items(index)->Assign(source);
}

TCollectionItem* TCollection::Add()
{
    if (!m_itemClass || !m_itemClass->InheritsFrom(TCollectionItem::StaticClass()))
        throw EListError(kInvalidProperty);
    auto* item = static_cast<TCollectionItem*>(m_itemClass->CreateItem(this));
    // An item class made without its collection joins it now.
    if (item->m_collection != this)
        InsertItem(item);
    return item;
}

TCollectionItem* TCollection::Insert(Integer index)
{
    TCollectionItem* item = Add();
    item->SetIndex(index);
    return item;
}

void TCollection::Delete(Integer index)
{
    TCollectionItem* item = Items(index);
    Notify(item, cnDeleting);
    item->Free();
}

void TCollection::Clear()
{
    if (m_items.empty())
        return;
    BeginUpdate();
    while (!m_items.empty())
        m_items.back()->Free();
    EndUpdate();
}

TCollectionItem* TCollection::FindItemID(Integer id) const
{
    for (TCollectionItem* item : m_items)
        if (item->m_id == id)
            return item;
    return nullptr;
}

void TCollection::Assign(const TPersistent* source)
{
    const auto* other = dynamic_cast<const TCollection*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    if (other == this)
        return;
    BeginUpdate();
    try {
        Clear();
        for (const TCollectionItem* item : other->m_items)
            Add()->Assign(item);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TCollection::BeginUpdate()
{
    ++m_updateCount;
}

void TCollection::EndUpdate()
{
    if (m_updateCount > 0)
        --m_updateCount;
    Changed();
}

AnsiString TCollection::GetNamePath() const
{
    TPersistent* owner = GetOwner();
    if (!owner)
        return ClassName();
    const AnsiString ownerPath = owner->GetNamePath();
    if (ownerPath.empty())
        return ClassName();
    for (PPropInfo info : GetPropList(owner->ClassType()))
        if (info->Kind() == tkClass && info->GetObject(owner) == this)
            return ownerPath + "." + info->Name();
    return ClassName();
}

void TCollection::Changed()
{
    if (m_updateCount == 0)
        Update(nullptr);
}

void TCollection::Changed(TCollectionItem* item)
{
    if (m_updateCount == 0)
        Update(item);
}

void TCollection::InsertItem(TCollectionItem* item)
{
    m_items.push_back(item);
    item->m_collection = this;
    item->m_id = m_nextId++;
    SetItemName(item);
    Notify(item, cnAdded);
    Changed();
}

void TCollection::RemoveItem(TCollectionItem* item)
{
    Notify(item, cnExtracting);
    const auto it = std::find(m_items.rbegin(), m_items.rend(), item);
    if (it != m_items.rend())
        m_items.erase(std::next(it).base());
    item->m_collection = nullptr;
    Changed();
}
