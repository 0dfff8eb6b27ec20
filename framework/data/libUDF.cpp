/*
 * Binds formula sources to dataset fields that may be freed at any time, and has the formulas
 * evaluated on the server. SetField registers the collection's watcher with the field; when that
 * field is destroyed, the watcher's Notification leads to Forget, which unbinds the sources that
 * held it. QueryUDFValue collects the source texts through UDFSourceValues, calls the counter
 * service and reduces its nested answer to one text and a TUDFAnswer. ShowUDFFailure words a
 * failure for the user.
 */
#include "framework/data/libUDF.h"

#include "framework/data/DataModuleOwner.h"
#include "framework/host/Brokers.h"
#include "framework/host/HostInterface.h"

#include <vector>

// ---- TUDFRelatedFields: the sources, and the watch over their fields ----

// Hears of a bound field's end, so no source keeps a freed field.
class TUDFFieldWatcher : public TComponent {
    DECLARE_CLASS(TUDFFieldWatcher, TComponent)
public:
    explicit TUDFFieldWatcher(TUDFRelatedFields* Sources) : TComponent(nullptr), m_sources(Sources) {}

protected:
    void Notification(TComponent* Component, TOperation Operation) override
    {
        TComponent::Notification(Component, Operation);
        // Forget only compares addresses, so the field that is going away is not used as a TField
        // here.
        if (Operation == opRemove)
            m_sources->Forget(Component);
    }

private:
    TUDFRelatedFields* m_sources;
};

TUDFRelatedFields::TUDFRelatedFields()
    : TCollection(TUDFRelatedField::StaticClass()), m_watcher(TUDFFieldWatcher::Create(this))
{
}

// Each item's destructor unbinds its field through Unwatch, which needs m_watcher and this class's
// part of the collection still alive.
TUDFRelatedFields::~TUDFRelatedFields()
{
    // The items go first (TCollection's own destructor would be too late for the watcher).
    Clear();
}

TUDFRelatedField* TUDFRelatedFields::FindByField(const TField* Field) const
{
    if (!Field)
        return nullptr;
    for (Integer i = 0; i < Count(); ++i)
        if (GetItem(i)->Field() == Field)
            return GetItem(i);
    return nullptr;
}

void TUDFRelatedFields::Watch(TField* Field)
{
    if (Field && m_watcher)
        Field->FreeNotification(m_watcher.get());
}

// Several sources may read the same field, so the watcher stays while one of them still holds it.
// SetField therefore stores the new value before calling this; otherwise the search would find the
// old binding.
void TUDFRelatedFields::Unwatch(TField* Field)
{
    if (!Field || !m_watcher || FindByField(Field))
        return;
    Field->RemoveFreeNotification(m_watcher.get());
}

void TUDFRelatedFields::Forget(const TComponent* Field)
{
    for (Integer i = 0; i < Count(); ++i) {
        TUDFRelatedField* item = GetItem(i);
        if (item->m_field != Field)
            continue;
        // Cleared directly, because SetField would call Unwatch on a field that is being
        // destroyed.
        item->m_field = nullptr;
        item->ChainedChange = nullptr;
    }
}

// ---- TUDFRelatedField ----

TUDFRelatedField::TUDFRelatedField(TCollection* collection) : TCollectionItem(collection) {}

TUDFRelatedField::~TUDFRelatedField()
{
    SetField(nullptr);
}

// Binding another field drops the chained handler, which belonged to the previous one; code that
// hooks the new field stores its handler after this call.
void TUDFRelatedField::SetField(TField* Value)
{
    if (m_field == Value)
        return;
    TField* old = m_field;
    m_field = Value;
    ChainedChange = nullptr;
    auto* sources = dynamic_cast<TUDFRelatedFields*>(Collection());
    if (!sources)
        return;
    sources->Unwatch(old);
    sources->Watch(Value);
}

// ---- TUDFField, TUDFFields ----

TUDFField::TUDFField(TCollection* collection)
    : TCollectionItem(collection), m_relatedFields(TUDFRelatedFields::Create())
{
}

TUDFField::~TUDFField() = default;

TUDFFields::TUDFFields() : TCollection(TUDFField::StaticClass()) {}

// ---- Evaluation ----

Variant UDFSourceValues(const TUDFField& Item, const TStrings* Values)
{
    const TUDFRelatedFields* sources = Item.RelatedFields();
    // Every source adds exactly one element, even an empty text, so positions match the source
    // order.
    std::vector<Variant> texts;
    for (Integer i = 0; i < sources->Count(); ++i) {
        const TUDFRelatedField* source = sources->GetItem(i);
        if (const TField* field = source->Field())
            texts.emplace_back(field->AsString());
        else
            texts.emplace_back(Values ? Values->Values(source->FieldName) : AnsiString());
    }
    return VarArrayOf(std::span<const Variant>(texts));
}

namespace {

// Element Index of a one-dimensional array counted from its low bound; false when there is none.
bool ArrayElement(const Variant& Array, Integer Index, Variant& Element)
{
    if (!Array.IsArray() || VarArrayDimCount(Array) != 1)
        return false;
    const Integer low = VarArrayLowBound(Array, 1);
    // With bounds 1 to 3, Index 0 reads element 1, while Index 3 gives 4 and is refused.
    if (low + Index > VarArrayHighBound(Array, 1))
        return false;
    Element = Array.Get({low + Index});
    return true;
}

} // namespace

TUDFAnswer QueryUDFValue(const TBrokers& Brokers, const TUDFField& Item, const TStrings* Values, AnsiString& Value)
{
    Value.clear();
    const Variant answer = Brokers.CallCounter(
        CounterService::QueryUDFData, VarArrayOf({Variant(Item.Formula), Variant(AnsiString()),
                                                  Variant(Brokers.Database), Variant("N"),
                                                  UDFSourceValues(Item, Values)}));
    if (!answer.IsArray() || VarArrayDimCount(answer) != 1)
        return TUDFAnswer::None;
    Variant row;
    // An empty outer array means NoRow; a first row that is no array, or has no cell, counts as
    // None.
    if (!ArrayElement(answer, 0, row))
        return TUDFAnswer::NoRow;
    Variant cell;
    if (!ArrayElement(row, 0, cell))
        return TUDFAnswer::None;
    Value = VarToStr(cell);
    return TUDFAnswer::Value;
}

void ShowUDFFailure(TBrokers& Brokers, const IDataModuleOwner* Owner, const AnsiString& ColumnLabel,
                    const AnsiString& Reason)
{
    auto text = [Owner](const char* Key, const char* Default) {
        return Owner ? Owner->GetLangText("TfrmSingle", Key, Default, true) : AnsiString(Default);
    };
    const AnsiString message =
        Reason.empty()
            ? Format(text("sUDFError", "自定义栏位(%s)赋值错误，可能是类型不匹配！！"), {ColumnLabel})
            : Format(text("sUDFComputeError", "自定义栏位(%s)公式计算失败：%s"), {ColumnLabel, Reason});
    Brokers.ShowMsg("E", "000032", {message}, 936, true, 2);
}
