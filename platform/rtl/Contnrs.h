// Object lists: a TList of objects that may own (and free) them.
#pragma once

#include "platform/rtl/Classes.h"

class TObjectList : public TList {
    DECLARE_CLASS(TObjectList, TList)
public:
    explicit TObjectList(bool ownsObjects = true) : m_ownsObjects(ownsObjects) {}
    ~TObjectList() override;

    bool OwnsObjects() const { return m_ownsObjects; }
    void SetOwnsObjects(bool owns) { m_ownsObjects = owns; }

    Integer Add(TObject* object) { return TList::Add(object); }
    void Insert(Integer index, TObject* object) { TList::Insert(index, object); }
    Integer Remove(TObject* object) { return TList::Remove(object); }
    TObject* Extract(TObject* object) { return static_cast<TObject*>(TList::Extract(object)); }
    Integer IndexOf(const TObject* object) const { return TList::IndexOf(object); }
    TObject* Items(Integer index) const { return static_cast<TObject*>(TList::Items(index)); }
    void SetItems(Integer index, TObject* object) { TList::SetItems(index, object); }
    TObject* operator[](Integer index) const { return Items(index); }
    TObject* First() const { return Items(0); }
    TObject* Last() const { return Items(Count() - 1); }
    // The first object from startIndex of class cls (or, unless exact, a descendant); -1 when none.
    Integer FindInstanceOf(TClass cls, bool exact = true, Integer startIndex = 0) const;

protected:
    void Notify(void* item, TListNotification action) override;

private:
    bool m_ownsObjects;
};
