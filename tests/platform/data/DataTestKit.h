// Small builders for the dataset tests: an owner component, client datasets with fields, and a recorder of
// event calls.
#pragma once

#include "platform/data/DBClient.h"

#include <memory>
#include <string>
#include <vector>

namespace datatest {

using OwnerPtr = std::unique_ptr<TComponent, TObjectFree>;

inline OwnerPtr MakeOwner()
{
    return OwnerPtr(new TComponent(nullptr));
}

template <class T>
T* AddField(TDataSet* dataSet, TComponent* owner, const AnsiString& name, Integer size = 0)
{
    auto* field = new T(owner);
    field->SetFieldName(name);
    if (size > 0)
        field->SetSize(size);
    field->SetDataSet(dataSet);
    return field;
}

// ID integer, NAME string(10), AMOUNT float; created and open, with the given rows.
struct Item {
    Integer Id;
    AnsiString Name;
    double Amount;
};

inline TClientDataSet* MakeItems(TComponent* owner, const std::vector<Item>& rows, const AnsiString& name = "cdsItems")
{
    auto* cds = new TClientDataSet(owner);
    cds->SetName(name);
    cds->FieldDefs()->Add("ID", ftInteger);
    cds->FieldDefs()->Add("NAME", ftString, 10);
    cds->FieldDefs()->Add("AMOUNT", ftFloat);
    cds->CreateDataSet();
    for (const Item& row : rows)
        cds->AppendRecord({row.Id, row.Name, row.Amount});
    cds->MergeChangeLog();
    cds->First();
    return cds;
}

// Records the dataset events in the order they come.
class EventLog {
public:
    void Watch(TDataSet* ds, const std::string& prefix = {})
    {
        const auto hook = [this, prefix](TDataSetNotifyEvent& event, const char* name) {
            event = [this, prefix, name](TDataSet*) { Calls.push_back(prefix + name); };
        };
        hook(ds->BeforeOpen, "BeforeOpen");
        hook(ds->AfterOpen, "AfterOpen");
        hook(ds->BeforeClose, "BeforeClose");
        hook(ds->AfterClose, "AfterClose");
        hook(ds->BeforeInsert, "BeforeInsert");
        hook(ds->AfterInsert, "AfterInsert");
        hook(ds->BeforeEdit, "BeforeEdit");
        hook(ds->AfterEdit, "AfterEdit");
        hook(ds->BeforePost, "BeforePost");
        hook(ds->AfterPost, "AfterPost");
        hook(ds->BeforeCancel, "BeforeCancel");
        hook(ds->AfterCancel, "AfterCancel");
        hook(ds->BeforeDelete, "BeforeDelete");
        hook(ds->AfterDelete, "AfterDelete");
        hook(ds->BeforeScroll, "BeforeScroll");
        hook(ds->AfterScroll, "AfterScroll");
        hook(ds->OnNewRecord, "OnNewRecord");
    }

    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(Calls);
        return taken;
    }

    std::vector<std::string> Calls;
};

} // namespace datatest
