// User-defined-field formulas: the lines of one formula set, each naming the column it fills and the columns (or
// named parameters) it reads. The form levels load them and bind their sources to fields; the data modules and
// the forms have them evaluated by the counter service "QueryUDFData".
#pragma once

#include "platform/data/DB.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Variants.h"

#include <memory>

class TBrokers;
class IDataModuleOwner;
class TUDFFieldWatcher;

// One source of a formula: "TABLE.FIELD" and one more character as stored, or a parameter "other." and two
// codes. Field is the dataset field it is bound to; it forgets a field that is freed.
class TUDFRelatedField : public TCollectionItem {
    DECLARE_CLASS(TUDFRelatedField, TCollectionItem)
public:
    explicit TUDFRelatedField(TCollection* collection);
    ~TUDFRelatedField() override;

    AnsiString FieldName;
    TField* Field() const { return m_field; }
    void SetField(TField* Value);
    // The change handler the field had before the form hooked it; called ahead of the recomputation.
    TFieldNotifyEvent ChainedChange;

private:
    friend class TUDFRelatedFields;
    TField* m_field = nullptr;
};

class TUDFRelatedFields : public TCollection {
    DECLARE_CLASS(TUDFRelatedFields, TCollection)
public:
    TUDFRelatedFields();
    ~TUDFRelatedFields() override;

    TUDFRelatedField* Add() { return static_cast<TUDFRelatedField*>(TCollection::Add()); }
    TUDFRelatedField* GetItem(Integer Index) const { return static_cast<TUDFRelatedField*>(Items(Index)); }
    // The first source bound to Field; null when none.
    TUDFRelatedField* FindByField(const TField* Field) const;

private:
    friend class TUDFRelatedField;
    friend class TUDFFieldWatcher;
    void Watch(TField* Field);
    void Unwatch(TField* Field);
    void Forget(const TComponent* Field);

    std::unique_ptr<TUDFFieldWatcher, TObjectFree> m_watcher;
};

// One formula line: the target column, the formula text handed unchanged to the server, and its sources.
class TUDFField : public TCollectionItem {
    DECLARE_CLASS(TUDFField, TCollectionItem)
public:
    explicit TUDFField(TCollection* collection);
    ~TUDFField() override;

    AnsiString FieldName;
    AnsiString Formula;
    TUDFRelatedFields* RelatedFields() const { return m_relatedFields.get(); }

private:
    std::unique_ptr<TUDFRelatedFields, TObjectFree> m_relatedFields;
};

// The formulas of one formula set, in definition order.
class TUDFFields : public TCollection {
    DECLARE_CLASS(TUDFFields, TCollection)
public:
    TUDFFields();

    TUDFField* Add() { return static_cast<TUDFField*>(TCollection::Add()); }
    TUDFField* GetItem(Integer Index) const { return static_cast<TUDFField*>(Items(Index)); }
};

using TUDFFieldsPtr = std::unique_ptr<TUDFFields, TObjectFree>;

// The texts the formula reads, in source order: a bound source its field's text, an unbound one the value of
// Values named like the source (empty without Values).
Variant UDFSourceValues(const TUDFField& Item, const TStrings* Values);

// What the counter service "QueryUDFData" answered for a formula.
enum class TUDFAnswer {
    None,  // no answer: no counter service, or an answer of another shape
    NoRow, // the formula gave no row
    Value  // the text of the first column of the first row
};

// The formula evaluated on the server with its source values; a failure of the service itself raises.
TUDFAnswer QueryUDFValue(const TBrokers& Brokers, const TUDFField& Item, const TStrings* Values, AnsiString& Value);

// Shows once the failure to fill a formula column: E/000032 with the "sUDFError" text of the single-table form's
// package naming the column, and the server's reason when the formula itself failed.
void ShowUDFFailure(TBrokers& Brokers, const IDataModuleOwner* Owner, const AnsiString& ColumnLabel,
                    const AnsiString& Reason);
