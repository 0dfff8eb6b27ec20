#include "platform/rtl/Contnrs.h"

TObjectList::~TObjectList()
{
    // Cleared here, while the owning notification still reaches this class.
    Clear();
}

Integer TObjectList::FindInstanceOf(TClass cls, bool exact, Integer startIndex) const
{
    for (Integer i = std::max(startIndex, 0); i < Count(); ++i) {
        const TObject* object = Items(i);
        if (!object)
            continue;
        if (exact ? object->ClassType() == cls : object->InheritsFrom(cls))
            return i;
    }
    return -1;
}

void TObjectList::Notify(void* item, TListNotification action)
{
    if (m_ownsObjects && action == lnDeleted)
        static_cast<TObject*>(item)->Free();
    TList::Notify(item, action);
}
