// Errors, field and index definitions, and the field list.
#include "platform/data/DB.h"

#include "platform/rtl/SysUtils.h"

#include <algorithm>

// Raises database errors, keeps the lists that describe a dataset (field definitions, index
// definitions, live fields) and chooses the field class for a data type. The two definition lists
// own their items, while the field list holds plain pointers and frees them only in its Clear.
// Name look-ups are linear scans through SameFieldName; the Find methods and FieldByName turn a
// miss into a database error, where IndexOf answers -1 and FindField null. A definition becomes a
// live field in CreateField, which gets the class from DefaultFieldClass, copies the settings and
// then attaches the field to a parent field or to the dataset.
void DatabaseError(const AnsiString& message, const TComponent* component)
{
    // A null or unnamed component leaves the message bare; one named Orders gives "Orders: " and
    // the message.
    if (component && !component->Name().empty())
        throw EDatabaseError(component->Name() + ": " + message);
    throw EDatabaseError(message);
}

void DatabaseErrorFmt(const AnsiString& format, std::initializer_list<FormatArg> args, const TComponent* component)
{
    DatabaseError(Format(format, args), component);
}

// ---------------------------------------------------------------------------------------------------------------
// TFieldDef

TFieldDef::TFieldDef(TFieldDefs* owner) : m_owner(owner)
{
}

// Defined here because TFieldDefs is still an incomplete type where the header declares this
// class, and destroying the unique_ptr to it needs the full type.
TFieldDef::~TFieldDef() = default;

void TFieldDef::SetRequired(bool required)
{
    if (required)
        Attributes.Include(faRequired);
    else
        Attributes.Exclude(faRequired);
}

// The number is the position in the owning list plus one, worked out by a scan at each call, so
// deleting an earlier definition lowers it. 0 means the definition belongs to no list.
Integer TFieldDef::FieldNo() const
{
    if (!m_owner)
        return 0;
    for (Integer i = 0; i < m_owner->Count(); ++i)
        if (m_owner->Items(i) == this)
            return i + 1;
    return 0;
}

TFieldDefs* TFieldDef::ChildDefs()
{
    // The child list gets this definition as its parent and shares the owner's dataset, or has
    // none when this definition stands alone. HasChildDefs tests the pointer first, so asking
    // there does not create a list.
    if (!m_childDefs)
        m_childDefs = std::make_unique<TFieldDefs>(m_owner ? m_owner->DataSet() : nullptr, this);
    return m_childDefs.get();
}

bool TFieldDef::HasChildDefs() const
{
    return m_childDefs && m_childDefs->Count() > 0;
}

// Settings are applied before the field is attached, so whatever holds the parent's list or the
// dataset meets a configured field. An empty fieldName means the definition's own name.
TField* TFieldDef::CreateField(TComponent* owner, TObjectField* parentField, const AnsiString& fieldName)
{
    TClass cls = DefaultFieldClass(DataType);
    // DefaultFieldClass answers null for types it does not list; this must raise before the class
    // is used to create anything.
    if (!cls)
        DatabaseErrorFmt("Field '%s' is of an unknown type", {Name});
    auto* field = static_cast<TField*>(cls->Create(owner));
    try {
        field->SetFieldName(fieldName.empty() ? Name : fieldName);
        // Size is handed over only for types listed here and for blobs; other fields keep the size
        // their constructor gave them.
        if (DataType == ftString || DataType == ftFixedChar || DataType == ftWideString || DataType == ftBytes ||
            DataType == ftVarBytes || DataType == ftBCD || DataType == ftFMTBcd || DataType == ftGuid)
            field->SetSize(Size);
        else if (field->IsBlob())
            field->SetSize(Size);
        if (auto* bcd = dynamic_cast<TBCDField*>(field))
            bcd->Precision = Precision;
        // A Precision of 0 counts as not given, so a float field keeps its own default of 15. The
        // BCD case above copies the value even when it is 0.
        if (auto* flt = dynamic_cast<TFloatField*>(field); flt && Precision > 0)
            flt->Precision = Precision;
        field->SetRequired(Required());
        if (Attributes.Contains(faReadonly))
            field->SetReadOnly(true);
        if (Attributes.Contains(faHiddenCol))
            field->SetVisible(false);
        if (InternalCalcField)
            field->SetFieldKind(fkInternalCalc);
        // A child field goes into its parent's list and SetDataSet is not called for it here.
        // Without a parent field and without a dataset behind the definitions, the field is
        // returned unattached.
        if (parentField)
            parentField->Fields()->Add(field);
        else if (m_owner && m_owner->DataSet())
            field->SetDataSet(m_owner->DataSet());
    } catch (...) {
        // The half-configured field is freed before the error goes on, so the owner is not left
        // with it.
        field->Free();
        throw;
    }
    return field;
}

// Copies the values and the whole tree of child definitions, but not the owner: the copy stays in
// its own list. No check for duplicate names is made here.
void TFieldDef::Assign(const TPersistent* source)
{
    const auto* other = dynamic_cast<const TFieldDef*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    Name = other->Name;
    DataType = other->DataType;
    Size = other->Size;
    Precision = other->Precision;
    Attributes = other->Attributes;
    InternalCalcField = other->InternalCalcField;
    // Child definitions left from before must go when the source has none, or the copy would
    // describe nested fields the source lacks.
    if (other->m_childDefs)
        ChildDefs()->Assign(other->m_childDefs.get());
    else
        m_childDefs.reset();
}

// ---------------------------------------------------------------------------------------------------------------
// TFieldDefs

TFieldDefs::TFieldDefs(TDataSet* dataSet, TFieldDef* parentDef) : m_dataSet(dataSet), m_parentDef(parentDef)
{
}

TFieldDefs::~TFieldDefs() = default;

void TFieldDefs::Add(const AnsiString& name, TFieldType dataType, Integer size, bool required)
{
    // Both checks come before AddFieldDef, so a refused name leaves the list unchanged.
    if (name.empty())
        DatabaseError("Field name missing", m_dataSet);
    if (IndexOf(name) >= 0)
        DatabaseErrorFmt("Duplicate field name '%s'", {name}, m_dataSet);
    TFieldDef* def = AddFieldDef();
    def->Name = name;
    def->DataType = dataType;
    def->Size = size;
    def->SetRequired(required);
}

// Appends a blank definition for the caller to fill in, without the name checks of Add. The
// pointer stays good while the list grows, since the vector moves only the unique_ptrs; Delete,
// Clear and Assign end its life.
TFieldDef* TFieldDefs::AddFieldDef()
{
    m_items.push_back(std::make_unique<TFieldDef>(this));
    return m_items.back().get();
}

TFieldDef* TFieldDefs::Items(Integer index) const
{
    if (index < 0 || index >= Count())
        throw EListError(Format("List index out of bounds (%d)", {index}));
    return m_items[size_t(index)].get();
}

Integer TFieldDefs::IndexOf(const AnsiString& name) const
{
    for (Integer i = 0; i < Count(); ++i)
        if (SameFieldName(m_items[size_t(i)]->Name, name))
            return i;
    return -1;
}

TFieldDef* TFieldDefs::Find(const AnsiString& name) const
{
    const Integer i = IndexOf(name);
    if (i < 0)
        DatabaseErrorFmt("Field '%s' not found", {name}, m_dataSet);
    return m_items[size_t(i)].get();
}

void TFieldDefs::Delete(Integer index)
{
    // Called only for its bounds check, which raises EListError before erase could be given a bad
    // iterator.
    Items(index);
    m_items.erase(m_items.begin() + index);
}

void TFieldDefs::Clear()
{
    m_items.clear();
}

void TFieldDefs::Assign(const TPersistent* source)
{
    const auto* other = dynamic_cast<const TFieldDefs*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    // Assigning a list to itself must stop here, since Clear would destroy the source's items
    // before they are copied.
    if (other == this)
        return;
    Clear();
    for (const auto& item : other->m_items)
        AddFieldDef()->Assign(item.get());
}

// ---------------------------------------------------------------------------------------------------------------
// TIndexDef, TIndexDefs

void TIndexDef::Assign(const TPersistent* source)
{
    const auto* other = dynamic_cast<const TIndexDef*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    Name = other->Name;
    Fields = other->Fields;
    DescFields = other->DescFields;
    CaseInsFields = other->CaseInsFields;
    Expression = other->Expression;
    Source = other->Source;
    Options = other->Options;
    GroupingLevel = other->GroupingLevel;
}

// Unlike TFieldDefs::Add, this does not refuse an empty name as such; only a name already in the
// list raises.
TIndexDef* TIndexDefs::Add(const AnsiString& name, const AnsiString& fields, TIndexOptions options)
{
    if (IndexOf(name) >= 0)
        DatabaseErrorFmt("Duplicate index name '%s'", {name}, m_dataSet);
    TIndexDef* def = AddIndexDef();
    def->Name = name;
    def->Fields = fields;
    def->Options = options;
    return def;
}

TIndexDef* TIndexDefs::AddIndexDef()
{
    m_items.push_back(std::make_unique<TIndexDef>(this));
    return m_items.back().get();
}

TIndexDef* TIndexDefs::Items(Integer index) const
{
    if (index < 0 || index >= Count())
        throw EListError(Format("List index out of bounds (%d)", {index}));
    return m_items[size_t(index)].get();
}

Integer TIndexDefs::IndexOf(const AnsiString& name) const
{
    for (Integer i = 0; i < Count(); ++i)
        if (SameFieldName(m_items[size_t(i)]->Name, name))
            return i;
    return -1;
}

TIndexDef* TIndexDefs::Find(const AnsiString& name) const
{
    const Integer i = IndexOf(name);
    if (i < 0)
        DatabaseErrorFmt("Index '%s' not found", {name}, m_dataSet);
    return m_items[size_t(i)].get();
}

// Considers only indexes without ixCaseInsensitive, because it passes false on; raises where
// GetIndexForFields answers null.
TIndexDef* TIndexDefs::FindIndexForFields(const AnsiString& fields) const
{
    TIndexDef* def = GetIndexForFields(fields, false);
    if (!def)
        DatabaseErrorFmt("No index for fields '%s'", {fields}, m_dataSet);
    return def;
}

// The first match in list order wins, and field order counts. With an index on "City;Name", asking
// for "City" matches: the first 4 characters agree and character 4 is ';'. An index on "CityCode"
// fails that last test, and "Name;City" does not match "City;Name".
TIndexDef* TIndexDefs::GetIndexForFields(const AnsiString& fields, bool caseInsensitive) const
{
    for (const auto& item : m_items) {
        // The ixCaseInsensitive option must equal the request exactly, in both directions;
        // CaseInsFields is not consulted.
        if (caseInsensitive != item->Options.Contains(ixCaseInsensitive))
            continue;
        const AnsiString& own = item->Fields;
        // The index serves the fields when they are its leading fields.
        if (AnsiSameText(own, fields) ||
            (own.size() > fields.size() && AnsiSameText(own.substr(0, fields.size()), fields) &&
             own[fields.size()] == ';'))
            return item.get();
    }
    return nullptr;
}

void TIndexDefs::Delete(Integer index)
{
    // Used for its bounds check alone, as in TFieldDefs::Delete.
    Items(index);
    m_items.erase(m_items.begin() + index);
}

void TIndexDefs::Clear()
{
    m_items.clear();
}

void TIndexDefs::Assign(const TPersistent* source)
{
    const auto* other = dynamic_cast<const TIndexDefs*>(source);
    if (!other) {
        TPersistent::Assign(source);
        return;
    }
    if (other == this)
        return;
    Clear();
    for (const auto& item : other->m_items)
        AddIndexDef()->Assign(item.get());
}

// ---------------------------------------------------------------------------------------------------------------
// TFields

TField* TFields::Fields(Integer index) const
{
    if (index < 0 || index >= Count())
        throw EListError(Format("List index out of bounds (%d)", {index}));
    return m_list[size_t(index)];
}

TField* TFields::FindField(const AnsiString& name) const
{
    for (TField* field : m_list)
        if (SameFieldName(field->FieldName(), name))
            return field;
    return nullptr;
}

TField* TFields::FieldByName(const AnsiString& name) const
{
    TField* field = FindField(name);
    if (!field)
        DatabaseErrorFmt("Field '%s' not found", {name}, m_dataSet);
    return field;
}

// Compares the number stored in each field, not its place in the list, so a column's position says
// nothing about the result.
TField* TFields::FieldByNumber(Integer fieldNo) const
{
    for (TField* field : m_list)
        if (field->FieldNo() == fieldNo)
            return field;
    return nullptr;
}

Integer TFields::IndexOf(const TField* field) const
{
    const auto it = std::find(m_list.begin(), m_list.end(), field);
    return it == m_list.end() ? -1 : static_cast<Integer>(it - m_list.begin());
}

// Null and fields already listed are ignored, so a field appears at most once. The field's own
// dataset pointer is not set here.
void TFields::Add(TField* field)
{
    if (!field || IndexOf(field) >= 0)
        return;
    m_list.push_back(field);
}

// Only unlinks the field without freeing it; a field not in the list is ignored.
void TFields::Remove(TField* field)
{
    const Integer i = IndexOf(field);
    if (i >= 0)
        m_list.erase(m_list.begin() + i);
}

void TFields::Clear()
{
    // Freeing a field takes it off this list.
    while (!m_list.empty()) {
        TField* field = m_list.back();
        // The field leaves the list before it is freed, so the list never holds a dangling
        // pointer, and the loop tests for emptiness afresh in case freeing one field removes
        // others.
        m_list.pop_back();
        // A detail nested in this field leaves its master's list while the field still names the master.
        if (auto* nesting = dynamic_cast<TDataSetField*>(field); nesting && nesting->NestedDataSet())
            nesting->NestedDataSet()->DetachFromDataSetField();
        // Cleared only after the detach above, which still needs the link, and before Free, so the
        // destructor runs on a field that names no dataset.
        field->m_dataSet = nullptr;
        field->Free();
    }
}

// The target is the final index, counted after the field is taken out: in A B C D, moving 0 to 2
// gives B C A D. A target out of range is clamped, so moving 1 to 9 gives A C D B; a bad source
// index does nothing.
void TFields::Move(Integer from, Integer to)
{
    if (from == to || from < 0 || from >= Count())
        return;
    to = std::clamp<Integer>(to, 0, Count() - 1);
    TField* field = m_list[size_t(from)];
    m_list.erase(m_list.begin() + from);
    m_list.insert(m_list.begin() + to, field);
}

// ---------------------------------------------------------------------------------------------------------------
// Field classes by type

TClass DefaultFieldClass(TFieldType type)
{
    switch (type) {
    case ftString:
    case ftFixedChar:
    case ftGuid:
        return TStringField::StaticClass();
    case ftWideString:
        return TWideStringField::StaticClass();
    case ftSmallint:
        return TSmallintField::StaticClass();
    case ftInteger:
        return TIntegerField::StaticClass();
    case ftWord:
        return TWordField::StaticClass();
    case ftAutoInc:
        return TAutoIncField::StaticClass();
    case ftLargeint:
        return TLargeintField::StaticClass();
    case ftBoolean:
        return TBooleanField::StaticClass();
    case ftFloat:
        return TFloatField::StaticClass();
    case ftCurrency:
        return TCurrencyField::StaticClass();
    case ftBCD:
    case ftFMTBcd:
        return TBCDField::StaticClass();
    case ftDate:
        return TDateField::StaticClass();
    case ftTime:
        return TTimeField::StaticClass();
    case ftDateTime:
    case ftTimeStamp:
        return TDateTimeField::StaticClass();
    case ftBytes:
        return TBytesField::StaticClass();
    case ftVarBytes:
        return TVarBytesField::StaticClass();
    case ftBlob:
    case ftTypedBinary:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftOraBlob:
        return TBlobField::StaticClass();
    case ftMemo:
    case ftFmtMemo:
    case ftOraClob:
        return TMemoField::StaticClass();
    case ftGraphic:
        return TGraphicField::StaticClass();
    case ftVariant:
        return TVariantField::StaticClass();
    case ftADT:
        return TADTField::StaticClass();
    case ftArray:
        return TArrayField::StaticClass();
    case ftReference:
        return TReferenceField::StaticClass();
    case ftDataSet:
        return TDataSetField::StaticClass();
    // Types without a field class answer null rather than raise, which leaves the error to the
    // caller, as CreateField does.
    default:
        return nullptr;
    }
}
