// Datasets, fields, data sources and data links: the class library's database unit.
//
// A dataset walks the rows its descendant gives it (a client dataset's in-memory rows), keeps the state machine
// of browse, edit and insert with the class library's event order and cursor rules, and tells its data sources
// and their links about every change, so controls and grids follow it. Fields read and write the row under the
// cursor (or, for a grid drawing several rows, the row of the active buffer).
#pragma once

#include "platform/data/DBCommon.h"
#include "platform/data/DSBase.h"
#include "platform/data/DSView.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/TypInfo.h"
#include "platform/rtl/Variants.h"

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class TDataSet;
class TDataSource;
class TDataLink;
class TField;
class TFields;
class TFieldDefs;
class TIndexDefs;
class TDataSetField;
class TObjectField;

// Raises EDatabaseError; a named component prefixes the message with its name, as the class library does.
[[noreturn]] void DatabaseError(const AnsiString& message, const TComponent* component = nullptr);
[[noreturn]] void DatabaseErrorFmt(const AnsiString& format, std::initializer_list<FormatArg> args,
                                   const TComponent* component = nullptr);

enum TDataSetState {
    dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue, dsOldValue,
    dsCurValue, dsBlockRead, dsInternalCalc, dsOpening
};

enum TDataEvent {
    deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange, deUpdateRecord,
    deUpdateState, deCheckBrowseMode, dePropertyChange, deFieldListChange, deFocusControl, deParentScroll,
    deConnectChange, deReconcileError, deDisabledStateChange
};

PUBLISHED_ENUM(TFieldKind, fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate);

PUBLISHED_ENUM(TProviderFlag, pfInUpdate, pfInWhere, pfInKey, pfHidden);
PUBLISHED_SET(TProviderFlags, TProviderFlag);

PUBLISHED_ENUM(TLocateOption, loCaseInsensitive, loPartialKey);
PUBLISHED_SET(TLocateOptions, TLocateOption);

PUBLISHED_ENUM(TFilterOption, foCaseInsensitive, foNoPartialCompare);
PUBLISHED_SET(TFilterOptions, TFilterOption);

PUBLISHED_ENUM(TIndexOption, ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression, ixNonMaintained);
PUBLISHED_SET(TIndexOptions, TIndexOption);

PUBLISHED_ENUM(TFieldAttribute, faHiddenCol, faReadonly, faRequired, faLink, faUnNamed, faFixed);
PUBLISHED_SET(TFieldAttributes, TFieldAttribute);

enum TDataAction { daFail, daAbort, daRetry };
enum TUpdateKind { ukModify, ukInsert, ukDelete };

// A saved cursor position: the row it names stays findable while the row exists.
struct TBookmark {
    const void* Store = nullptr;
    Cardinal Serial = 0;

    explicit operator bool() const { return Serial != 0; }
    bool operator==(const TBookmark&) const = default;
};

using TDataSetNotifyEvent = TEvent<void(TDataSet*)>;
using TDataSetErrorEvent = TEvent<void(TDataSet*, EDatabaseError*, TDataAction&)>;
using TFilterRecordEvent = TEvent<void(TDataSet*, bool&)>;
using TFieldNotifyEvent = TEvent<void(TField*)>;
using TFieldGetTextEvent = TEvent<void(TField*, AnsiString&, bool)>;
using TFieldSetTextEvent = TEvent<void(TField*, const AnsiString&)>;
using TDataChangeEvent = TEvent<void(TObject*, TField*)>;

// ---------------------------------------------------------------------------------------------------------------
// Definitions of fields and indexes

// The definition of one field of a dataset's data: name, type, size, and for a nested dataset its child fields.
class TFieldDef : public TPersistent {
    DECLARE_CLASS(TFieldDef, TPersistent)
public:
    explicit TFieldDef(TFieldDefs* owner = nullptr);
    ~TFieldDef() override;

    AnsiString Name;
    TFieldType DataType = ftUnknown;
    Integer Size = 0;
    Integer Precision = 0;
    TFieldAttributes Attributes;
    bool InternalCalcField = false;

    bool Required() const { return Attributes.Contains(faRequired); }
    void SetRequired(bool required);
    Integer FieldNo() const;
    TFieldDefs* Collection() const { return m_owner; }
    // The definitions of a nested dataset's fields (created on first use).
    TFieldDefs* ChildDefs();
    bool HasChildDefs() const;
    // A field component of the class matching DataType, owned by owner and bound to the definitions' dataset.
    TField* CreateField(TComponent* owner, TObjectField* parentField = nullptr, const AnsiString& fieldName = {});
    void Assign(const TPersistent* source) override;

private:
    TFieldDefs* m_owner;
    std::unique_ptr<TFieldDefs> m_childDefs;
};

class TFieldDefs : public TPersistent {
    DECLARE_CLASS(TFieldDefs, TPersistent)
public:
    explicit TFieldDefs(TDataSet* dataSet = nullptr, TFieldDef* parentDef = nullptr);
    ~TFieldDefs() override;

    void Add(const AnsiString& name, TFieldType dataType, Integer size = 0, bool required = false);
    TFieldDef* AddFieldDef();
    Integer Count() const { return static_cast<Integer>(m_items.size()); }
    TFieldDef* Items(Integer index) const;
    TFieldDef* operator[](Integer index) const { return Items(index); }
    Integer IndexOf(const AnsiString& name) const;
    TFieldDef* Find(const AnsiString& name) const;  // raises when absent
    void Delete(Integer index);
    void Clear();
    // The class library's Update: the definitions are refreshed from an open dataset's data.
    void Update();
    TDataSet* DataSet() const { return m_dataSet; }
    TFieldDef* ParentDef() const { return m_parentDef; }
    void Assign(const TPersistent* source) override;

private:
    TDataSet* m_dataSet;
    TFieldDef* m_parentDef;
    std::vector<std::unique_ptr<TFieldDef>> m_items;
};

class TIndexDefs;

// An index of a client dataset: ordering fields, those of them descending or compared without case.
class TIndexDef : public TPersistent {
    DECLARE_CLASS(TIndexDef, TPersistent)
public:
    explicit TIndexDef(TIndexDefs* owner = nullptr) : m_owner(owner) {}

    AnsiString Name;
    AnsiString Fields;         // ";"-separated
    AnsiString DescFields;     // the fields of Fields ordered descending
    AnsiString CaseInsFields;  // the fields of Fields compared without case
    AnsiString Expression;
    AnsiString Source;
    TIndexOptions Options;
    Integer GroupingLevel = 0;

    TIndexDefs* Collection() const { return m_owner; }
    void Assign(const TPersistent* source) override;

private:
    TIndexDefs* m_owner;
};

class TIndexDefs : public TPersistent {
    DECLARE_CLASS(TIndexDefs, TPersistent)
public:
    explicit TIndexDefs(TDataSet* dataSet = nullptr) : m_dataSet(dataSet) {}

    TIndexDef* Add(const AnsiString& name, const AnsiString& fields, TIndexOptions options);
    TIndexDef* AddIndexDef();
    Integer Count() const { return static_cast<Integer>(m_items.size()); }
    TIndexDef* Items(Integer index) const;
    TIndexDef* operator[](Integer index) const { return Items(index); }
    Integer IndexOf(const AnsiString& name) const;
    TIndexDef* Find(const AnsiString& name) const;  // raises when absent
    TIndexDef* FindIndexForFields(const AnsiString& fields) const;
    TIndexDef* GetIndexForFields(const AnsiString& fields, bool caseInsensitive) const;
    void Delete(Integer index);
    void Clear();
    void Update() {}
    TDataSet* DataSet() const { return m_dataSet; }
    void Assign(const TPersistent* source) override;

private:
    TDataSet* m_dataSet;
    std::vector<std::unique_ptr<TIndexDef>> m_items;
};

// ---------------------------------------------------------------------------------------------------------------
// Fields

// One column of a dataset, reading and writing the value of the current row.
class TField : public TComponent {
    DECLARE_CLASS(TField, TComponent)
public:
    explicit TField(TComponent* owner);
    ~TField() override;

    TDataSet* DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet* dataSet);
    const AnsiString& FieldName() const { return m_fieldName; }
    void SetFieldName(const AnsiString& name);
    AnsiString FullName() const;
    // The caption: the field name until a label is set.
    AnsiString DisplayLabel() const;
    void SetDisplayLabel(const AnsiString& label);
    AnsiString DisplayName() const { return DisplayLabel(); }
    Integer DisplayWidth() const;
    void SetDisplayWidth(Integer width);
    Integer Index() const;
    void SetIndex(Integer index);
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    bool Required() const { return m_required; }
    void SetRequired(bool required) { m_required = required; }
    Integer Size() const { return m_size; }
    virtual void SetSize(Integer size);
    virtual Integer DataSize() const;
    TFieldType DataType() const { return m_dataType; }
    TFieldKind FieldKind() const { return m_fieldKind; }
    void SetFieldKind(TFieldKind kind);
    Integer FieldNo() const { return m_fieldNo; }
    bool Calculated() const { return m_fieldKind == fkCalculated; }
    void SetCalculated(bool calculated) { SetFieldKind(calculated ? fkCalculated : fkData); }
    bool Lookup() const { return m_fieldKind == fkLookup; }
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment alignment);
    const AnsiString& EditMask() const { return m_editMask; }
    void SetEditMask(const AnsiString& mask) { m_editMask = mask; }
    virtual bool IsBlob() const { return false; }
    bool IsIndexField() const;
    bool CanModify() const;
    virtual bool IsValidChar(char c) const;
    // Text matches EditMask (always true without a mask).
    bool IsValidEditText(const AnsiString& text) const;

    bool IsNull() const;
    void Clear();
    Variant Value() const { return AsVariant(); }
    void SetValue(const Variant& value) { SetAsVariant(value); }
    Variant OldValue() const;
    Variant NewValue() const { return Value(); }
    Variant CurValue() const { return Value(); }

    virtual AnsiString AsString() const;
    virtual void SetAsString(const AnsiString& value);
    virtual Integer AsInteger() const;
    virtual void SetAsInteger(Integer value);
    virtual Int64 AsLargeInt() const;
    virtual void SetAsLargeInt(Int64 value);
    virtual double AsFloat() const;
    virtual void SetAsFloat(double value);
    virtual Currency AsCurrency() const;
    virtual void SetAsCurrency(Currency value);
    virtual bool AsBoolean() const;
    virtual void SetAsBoolean(bool value);
    virtual TDateTime AsDateTime() const;
    virtual void SetAsDateTime(TDateTime value);
    virtual Variant AsVariant() const;
    virtual void SetAsVariant(const Variant& value);
    virtual WideString AsWideString() const;
    virtual void SetAsWideString(const WideString& value);

    // The value as text for editing, through OnGetText when assigned.
    AnsiString Text() const;
    // Takes edited text through OnSetText when assigned, else as the field's string value.
    void SetText(const AnsiString& text);
    AnsiString DisplayText() const;
    // The display text read in place, for a field that shows its stored bytes as they are (a string field
    // without OnGetText): true, with text valid until the record changes; false when DisplayText must make it.
    virtual bool StoredDisplayText(std::string_view& text) const;

    // Moves the input focus to the control showing this field (through the data links).
    void FocusControl();

    TProviderFlags ProviderFlags{pfInWhere, pfInUpdate};
    AnsiString Origin;
    AnsiString DefaultExpression;
    AnsiString CustomConstraint;
    AnsiString ConstraintErrorMessage;
    AnsiString ImportedConstraint;
    // Look-up fields: the key fields of this dataset, and where the value is found.
    AnsiString KeyFields;
    TDataSet* LookupDataSet = nullptr;
    AnsiString LookupKeyFields;
    AnsiString LookupResultField;

    TFieldNotifyEvent OnChange;
    TFieldNotifyEvent OnValidate;
    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;

protected:
    TField(TComponent* owner, TFieldType dataType);
    void SetDataType(TFieldType type) { m_dataType = type; }
    virtual void GetText(AnsiString& text, bool displayText) const;
    virtual void SetTextValue(const AnsiString& text) { SetAsString(text); }
    virtual Integer DefaultDisplayWidth() const { return 10; }
    [[noreturn]] void AccessError(const char* typeName) const;
    void PropertyChanged(bool layoutAffected);
    void Notification(TComponent* component, TOperation operation) override;

    // The stored value of the row the field reads now (the proposed value while OnValidate runs).
    bool GetRaw(const TDSRecord*& record) const;
    Int64 RawInteger() const;
    double RawFloat() const;
    std::string_view RawBytes() const;
    void WriteNull();
    void WriteInteger(Int64 value);
    void WriteFloat(double value);
    void WriteBytes(std::string_view bytes);

private:
    friend class TDataSet;
    friend class TFields;

    TDataSet* m_dataSet = nullptr;
    AnsiString m_fieldName;
    AnsiString m_displayLabel;
    AnsiString m_editMask;
    Integer m_displayWidth = 0;
    Integer m_size = 0;
    Integer m_fieldNo = 0;
    TFieldType m_dataType = ftUnknown;
    TFieldKind m_fieldKind = fkData;
    TAlignment m_alignment = taLeftJustify;
    bool m_visible = true;
    bool m_readOnly = false;
    bool m_required = false;
    // Where the value lives once the dataset is open: a record slot of the row (or of the calculated values).
    Integer m_slot = -1;
    TDSKind m_storage = TDSKind::None;
    bool m_inCalcRecord = false;
    const TDSRecord* m_validating = nullptr;
};

class TStringField : public TField {
    DECLARE_CLASS(TStringField, TField)
public:
    explicit TStringField(TComponent* owner);

    // A value longer than Size is cut to Size bytes, as the class library stores it: a double-byte character
    // at the cut loses its second byte (SetFieldText of the foundation keeps whole characters).
    AnsiString AsString() const override;
    void SetAsString(const AnsiString& value) override;
    Integer AsInteger() const override;
    void SetAsInteger(Integer value) override;
    Int64 AsLargeInt() const override;
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    bool AsBoolean() const override;
    void SetAsBoolean(bool value) override;
    TDateTime AsDateTime() const override;
    Variant AsVariant() const override;
    void SetAsVariant(const Variant& value) override;
    Integer DataSize() const override { return Size() + 1; }
    bool StoredDisplayText(std::string_view& text) const override;

    bool FixedChar() const { return DataType() == ftFixedChar; }
    void SetFixedChar(bool fixed);
    bool Transliterate = true;

protected:
    TStringField(TComponent* owner, TFieldType dataType);
    Integer DefaultDisplayWidth() const override { return Size(); }
};

class TWideStringField : public TStringField {
    DECLARE_CLASS(TWideStringField, TStringField)
public:
    explicit TWideStringField(TComponent* owner);

    AnsiString AsString() const override;
    void SetAsString(const AnsiString& value) override;
    WideString AsWideString() const override;
    void SetAsWideString(const WideString& value) override;
    Variant AsVariant() const override;
    void SetAsVariant(const Variant& value) override;
    Integer DataSize() const override { return (Size() + 1) * 2; }
    // Stored as wide text: the display text is converted.
    bool StoredDisplayText(std::string_view&) const override { return false; }
};

// Numbers: DisplayFormat and EditFormat are FormatFloat texts.
class TNumericField : public TField {
    DECLARE_CLASS(TNumericField, TField)
public:
    explicit TNumericField(TComponent* owner);

    const AnsiString& DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const AnsiString& format);
    const AnsiString& EditFormat() const { return m_editFormat; }
    void SetEditFormat(const AnsiString& format);

protected:
    TNumericField(TComponent* owner, TFieldType dataType);
    // The format for display or for editing; editing falls back to the display format.
    const AnsiString& FormatFor(bool displayText) const;

private:
    AnsiString m_displayFormat;
    AnsiString m_editFormat;
};

class TIntegerField : public TNumericField {
    DECLARE_CLASS(TIntegerField, TNumericField)
public:
    explicit TIntegerField(TComponent* owner);

    AnsiString AsString() const override;
    void SetAsString(const AnsiString& value) override;
    Integer AsInteger() const override;
    void SetAsInteger(Integer value) override;
    Int64 AsLargeInt() const override;
    void SetAsLargeInt(Int64 value) override;
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    Variant AsVariant() const override;
    void SetAsVariant(const Variant& value) override;
    Integer DataSize() const override { return 4; }

    Int64 MinValue = 0;
    Int64 MaxValue = 0;

protected:
    TIntegerField(TComponent* owner, TFieldType dataType, Int64 low, Int64 high);
    void GetText(AnsiString& text, bool displayText) const override;
    // Range of the type, and of MinValue/MaxValue when either is set.
    void CheckRange(Int64 value) const;

private:
    Int64 m_low;
    Int64 m_high;
};

class TSmallintField : public TIntegerField {
    DECLARE_CLASS(TSmallintField, TIntegerField)
public:
    explicit TSmallintField(TComponent* owner);
    Integer DataSize() const override { return 2; }
};

class TWordField : public TIntegerField {
    DECLARE_CLASS(TWordField, TIntegerField)
public:
    explicit TWordField(TComponent* owner);
    Integer DataSize() const override { return 2; }
};

class TAutoIncField : public TIntegerField {
    DECLARE_CLASS(TAutoIncField, TIntegerField)
public:
    explicit TAutoIncField(TComponent* owner);
};

class TLargeintField : public TIntegerField {
    DECLARE_CLASS(TLargeintField, TIntegerField)
public:
    explicit TLargeintField(TComponent* owner);
    Integer DataSize() const override { return 8; }
};

class TFloatField : public TNumericField {
    DECLARE_CLASS(TFloatField, TNumericField)
public:
    explicit TFloatField(TComponent* owner);

    AnsiString AsString() const override;
    void SetAsString(const AnsiString& value) override;
    Integer AsInteger() const override;
    void SetAsInteger(Integer value) override;
    Int64 AsLargeInt() const override;
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    ::Currency AsCurrency() const override;
    void SetAsCurrency(::Currency value) override;
    Variant AsVariant() const override;
    void SetAsVariant(const Variant& value) override;
    Integer DataSize() const override { return 8; }

    // Money display: without a format, texts use the locale's currency form.
    bool Currency = false;
    Integer Precision = 15;
    double MinValue = 0;
    double MaxValue = 0;

protected:
    TFloatField(TComponent* owner, TFieldType dataType);
    void GetText(AnsiString& text, bool displayText) const override;
};

class TCurrencyField : public TFloatField {
    DECLARE_CLASS(TCurrencyField, TFloatField)
public:
    explicit TCurrencyField(TComponent* owner);
};

// Exact decimals with Size digits after the point (four at most), Precision digits in all.
class TBCDField : public TNumericField {
    DECLARE_CLASS(TBCDField, TNumericField)
public:
    explicit TBCDField(TComponent* owner);

    AnsiString AsString() const override;
    void SetAsString(const AnsiString& value) override;
    Integer AsInteger() const override;
    void SetAsInteger(Integer value) override;
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    ::Currency AsCurrency() const override;
    void SetAsCurrency(::Currency value) override;
    Variant AsVariant() const override;
    void SetAsVariant(const Variant& value) override;
    Integer DataSize() const override { return 34; }

    bool Currency = false;
    Integer Precision = 0;

protected:
    void GetText(AnsiString& text, bool displayText) const override;
};

class TBooleanField : public TField {
    DECLARE_CLASS(TBooleanField, TField)
public:
    explicit TBooleanField(TComponent* owner);

    AnsiString AsString() const override;
    void SetAsString(const AnsiString& value) override;
    bool AsBoolean() const override;
    void SetAsBoolean(bool value) override;
    Integer AsInteger() const override;
    Variant AsVariant() const override;
    void SetAsVariant(const Variant& value) override;
    Integer DataSize() const override { return 2; }

    // "True;False" until set: the texts shown for true and false.
    const AnsiString& DisplayValues() const { return m_displayValues; }
    void SetDisplayValues(const AnsiString& values);

private:
    AnsiString m_displayValues = "True;False";
    AnsiString m_trueText = "True";
    AnsiString m_falseText = "False";
};

class TDateTimeField : public TField {
    DECLARE_CLASS(TDateTimeField, TField)
public:
    explicit TDateTimeField(TComponent* owner);

    AnsiString AsString() const override;
    void SetAsString(const AnsiString& value) override;
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    TDateTime AsDateTime() const override;
    void SetAsDateTime(TDateTime value) override;
    Variant AsVariant() const override;
    void SetAsVariant(const Variant& value) override;
    Integer DataSize() const override { return 8; }

    const AnsiString& DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const AnsiString& format);

protected:
    TDateTimeField(TComponent* owner, TFieldType dataType);
    void GetText(AnsiString& text, bool displayText) const override;
    Integer DefaultDisplayWidth() const override { return 18; }

private:
    AnsiString m_displayFormat;
};

class TDateField : public TDateTimeField {
    DECLARE_CLASS(TDateField, TDateTimeField)
public:
    explicit TDateField(TComponent* owner);
    Integer DataSize() const override { return 4; }

protected:
    Integer DefaultDisplayWidth() const override { return 10; }
};

class TTimeField : public TDateTimeField {
    DECLARE_CLASS(TTimeField, TDateTimeField)
public:
    explicit TTimeField(TComponent* owner);
    Integer DataSize() const override { return 4; }

protected:
    Integer DefaultDisplayWidth() const override { return 10; }
};

// Binary values: their string form is the raw bytes.
class TBinaryField : public TField {
    DECLARE_CLASS(TBinaryField, TField)
public:
    explicit TBinaryField(TComponent* owner);

    AnsiString AsString() const override;
    void SetAsString(const AnsiString& value) override;
    Variant AsVariant() const override;
    void SetAsVariant(const Variant& value) override;
    Integer DataSize() const override { return Size(); }

protected:
    TBinaryField(TComponent* owner, TFieldType dataType);
    void GetText(AnsiString& text, bool displayText) const override;
};

class TBytesField : public TBinaryField {
    DECLARE_CLASS(TBytesField, TBinaryField)
public:
    explicit TBytesField(TComponent* owner);
};

class TVarBytesField : public TBinaryField {
    DECLARE_CLASS(TVarBytesField, TBinaryField)
public:
    explicit TVarBytesField(TComponent* owner);
    Integer DataSize() const override { return Size() + 2; }
};

class TBlobField : public TField {
    DECLARE_CLASS(TBlobField, TField)
public:
    explicit TBlobField(TComponent* owner);

    AnsiString AsString() const override;
    void SetAsString(const AnsiString& value) override;
    Variant AsVariant() const override;
    void SetAsVariant(const Variant& value) override;
    bool IsBlob() const override { return true; }
    Integer DataSize() const override { return 0; }
    Integer BlobSize() const;

    TFieldType BlobType() const { return DataType(); }
    void SetBlobType(TFieldType type) { SetDataType(type); }
    void LoadFromStream(TStream* stream);
    void SaveToStream(TStream* stream) const;
    void LoadFromFile(const AnsiString& fileName);
    void SaveToFile(const AnsiString& fileName) const;

protected:
    TBlobField(TComponent* owner, TFieldType dataType);
    void GetText(AnsiString& text, bool displayText) const override;
};

class TMemoField : public TBlobField {
    DECLARE_CLASS(TMemoField, TBlobField)
public:
    explicit TMemoField(TComponent* owner);
    bool Transliterate = true;

protected:
    void GetText(AnsiString& text, bool displayText) const override;
};

class TGraphicField : public TBlobField {
    DECLARE_CLASS(TGraphicField, TBlobField)
public:
    explicit TGraphicField(TComponent* owner);
};

// Any simple Variant (Null, numbers, dates, Booleans, texts).
class TVariantField : public TField {
    DECLARE_CLASS(TVariantField, TField)
public:
    explicit TVariantField(TComponent* owner);

    AnsiString AsString() const override;
    void SetAsString(const AnsiString& value) override;
    double AsFloat() const override;
    void SetAsFloat(double value) override;
    Integer AsInteger() const override;
    void SetAsInteger(Integer value) override;
    bool AsBoolean() const override;
    void SetAsBoolean(bool value) override;
    TDateTime AsDateTime() const override;
    void SetAsDateTime(TDateTime value) override;
    Variant AsVariant() const override;
    void SetAsVariant(const Variant& value) override;
    Integer DataSize() const override { return 16; }
};

// A field made of fields (records, arrays, nested datasets).
class TObjectField : public TField {
    DECLARE_CLASS(TObjectField, TField)
public:
    explicit TObjectField(TComponent* owner);
    ~TObjectField() override;

    TFields* Fields() const { return m_fields.get(); }
    Integer FieldCount() const;
    const AnsiString& ObjectType() const { return m_objectType; }
    void SetObjectType(const AnsiString& type) { m_objectType = type; }
    AnsiString AsString() const override;
    Variant AsVariant() const override;

protected:
    TObjectField(TComponent* owner, TFieldType dataType);

private:
    std::unique_ptr<TFields> m_fields;
    AnsiString m_objectType;
};

class TADTField : public TObjectField {
    DECLARE_CLASS(TADTField, TObjectField)
public:
    explicit TADTField(TComponent* owner);
};

class TArrayField : public TObjectField {
    DECLARE_CLASS(TArrayField, TObjectField)
public:
    explicit TArrayField(TComponent* owner);
};

// The field holding a nested dataset: the detail rows of each row of its dataset.
class TDataSetField : public TObjectField {
    DECLARE_CLASS(TDataSetField, TObjectField)
public:
    explicit TDataSetField(TComponent* owner);
    ~TDataSetField() override;

    // The detail dataset whose DataSetField is this field.
    TDataSet* NestedDataSet() const { return m_nestedDataSet; }
    bool IncludeObjectField = false;
    AnsiString AsString() const override;

private:
    friend class TDataSet;
    TDataSet* m_nestedDataSet = nullptr;
};

class TReferenceField : public TDataSetField {
    DECLARE_CLASS(TReferenceField, TDataSetField)
public:
    explicit TReferenceField(TComponent* owner);
    AnsiString ReferenceTableName;
};

// A summary over the records of a client dataset; this engine keeps no aggregates, so its value is Null.
class TAggregateField : public TField {
    DECLARE_CLASS(TAggregateField, TField)
public:
    explicit TAggregateField(TComponent* owner);

    AnsiString Expression;
    bool Active = false;
    Integer GroupingLevel = 0;
    AnsiString IndexName;
    Variant AsVariant() const override { return Null(); }
    AnsiString AsString() const override { return {}; }
};

// The field class the class library makes for a type: TStringField for ftString, and so on (null for none).
TClass DefaultFieldClass(TFieldType type);

// A dataset's list of fields, in column order.
class TFields : public TObject {
    DECLARE_CLASS(TFields, TObject)
public:
    explicit TFields(TDataSet* dataSet) : m_dataSet(dataSet) {}

    Integer Count() const { return static_cast<Integer>(m_list.size()); }
    TField* Fields(Integer index) const;
    TField* operator[](Integer index) const { return Fields(index); }
    TField* FindField(const AnsiString& name) const;
    TField* FieldByName(const AnsiString& name) const;  // raises when absent
    TField* FieldByNumber(Integer fieldNo) const;
    Integer IndexOf(const TField* field) const;
    void Add(TField* field);
    void Remove(TField* field);
    void Clear();  // frees the fields
    TDataSet* DataSet() const { return m_dataSet; }
    const std::vector<TField*>& List() const { return m_list; }

private:
    friend class TField;
    void Move(Integer from, Integer to);

    TDataSet* m_dataSet;
    std::vector<TField*> m_list;
};

// ---------------------------------------------------------------------------------------------------------------
// The dataset

class TDataSet : public TComponent {
    DECLARE_CLASS(TDataSet, TComponent)
public:
    explicit TDataSet(TComponent* owner);
    ~TDataSet() override;
    void BeforeDestruction() override;

    // Opening and closing.
    bool Active() const { return m_state != dsInactive && m_state != dsOpening; }
    void SetActive(bool active);
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    TDataSetState State() const { return m_state; }
    void CheckActive() const;
    void CheckInactive() const;

    // The cursor.
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    Integer MoveBy(Integer distance);
    bool Bof() const;
    bool Eof() const;
    bool IsEmpty() const;
    virtual Integer RecordCount() const;
    // 1-based position of the active record; -1 for a record being inserted.
    virtual Integer RecNo() const;
    virtual void SetRecNo(Integer recNo);

    // Editing.
    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    void AppendRecord(std::initializer_list<Variant> values);
    void InsertRecord(std::initializer_list<Variant> values);
    void SetFields(std::initializer_list<Variant> values);
    void CheckBrowseMode();
    void UpdateRecord();
    void ClearFields();
    bool Modified() const { return m_modified; }
    virtual bool CanModify() const;
    void Refresh();
    // Re-reads the rows after a change made elsewhere; the cursor stays on its row when it still exists.
    void Resync();

    // Fields.
    TFields* Fields() const { return m_fields.get(); }
    Integer FieldCount() const { return m_fields->Count(); }
    TFieldDefs* FieldDefs() const { return m_fieldDefs.get(); }
    TField* FieldByName(const AnsiString& name) const;
    TField* FindField(const AnsiString& name) const;
    TField* FieldByNumber(Integer fieldNo) const;
    // Values of ";"-separated fields: one Variant, or an array for several.
    Variant FieldValues(const AnsiString& fieldNames) const;
    void SetFieldValues(const AnsiString& fieldNames, const Variant& value);
    void GetFieldNames(TStrings* list) const;
    // The fields were made by the dataset at open (no persistent fields).
    bool DefaultFields() const { return m_defaultFields; }
    void GetFieldList(std::vector<TField*>& list, const AnsiString& fieldNames) const;

    // Searching: fields and values; several fields are separated by ";" and their values form an array.
    virtual bool Locate(const AnsiString& keyFields, const Variant& keyValues, TLocateOptions options = {});
    virtual Variant Lookup(const AnsiString& keyFields, const Variant& keyValues, const AnsiString& resultFields);
    // Walks the records from the one after the cursor's (before it when backward), or from the first (last)
    // record with fromEnd, until match answers true, the fields reading each record in turn (its calculated
    // values worked out for it) while the cursor stays and no event fires; rows not fetched yet are fetched as
    // Next and Last fetch them. Answers the matching record's RecNo, 0 when none matched.
    Integer FindRecord(bool backward, bool fromEnd, const std::function<bool()>& match);

    // Bookmarks.
    TBookmark GetBookmark() const;
    void GotoBookmark(const TBookmark& bookmark);
    void FreeBookmark(TBookmark& bookmark) { bookmark = {}; }
    virtual bool BookmarkValid(const TBookmark& bookmark) const;
    // -1, 0 or 1 by position in the current order; an empty bookmark comes first.
    virtual Integer CompareBookmarks(const TBookmark& a, const TBookmark& b) const;
    TBookmark Bookmark() const { return GetBookmark(); }
    void SetBookmark(const TBookmark& bookmark) { GotoBookmark(bookmark); }

    // Controls: a nesting counter; while it is above zero no data source hears of changes.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }
    void DisableConstraints() { ++m_constraintsDisabled; }
    void EnableConstraints();
    bool ConstraintsDisabled() const { return m_constraintsDisabled > 0; }

    // Filtering.
    const AnsiString& Filter() const { return m_filterText; }
    void SetFilter(const AnsiString& filter);
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool filtered);
    TFilterOptions FilterOptions() const { return m_filterOptions; }
    void SetFilterOptions(TFilterOptions options);

    // Nesting: a detail dataset lives in a dataset field of its master.
    TDataSetField* DataSetField() const { return m_dataSetField; }
    void SetDataSetField(TDataSetField* field);
    TDataSet* ParentDataSet() const;
    const std::vector<TDataSet*>& NestedDataSets() const { return m_nestedDataSets; }

    bool AutoCalcFields = true;
    bool ObjectView = true;

    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
    TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
    TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent BeforeRefresh, AfterRefresh;
    TDataSetNotifyEvent OnCalcFields, OnNewRecord;
    TDataSetErrorEvent OnEditError, OnPostError, OnDeleteError;
    TFilterRecordEvent OnFilterRecord;

    // A parsed Filter expression (internal to the filter evaluator).
    struct TFilterNode;
    // The rows of the view hashed by the values of some fields (internal to the search).
    struct TSearchIndex;

    // For data sources and links.
    void DataEvent(TDataEvent event, intptr_t info);
    bool IsLinkedTo(const TDataSource* dataSource) const;
    // The active buffer a link works on: normally the cursor's; a grid points it at the row it draws.
    Integer ActiveBufferRow() const;
    void SetActiveBufferRow(Integer viewIndex);
    // Index of the cursor's row in the order (the record being inserted counts in its place), -1 when there
    // is none; ViewCount counts the rows of the order, the record being inserted included.
    Integer CursorIndex() const;
    Integer ViewCount() const;
    virtual bool IsIndexField(const TField* field) const { (void)field; return false; }

protected:
    // What a descendant supplies: the data store, the rows in cursor order and the writes.
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    // Builds the view of the rows the cursor walks (TDSView::Build), in its order, filter and range applied.
    // Called when the view is invalid: at open, after bulk changes of the rows, and when descendants call
    // InvalidateView because their settings changed; the view follows single changes itself.
    virtual void BuildView(TDSView& view) = 0;
    // Whether a row of the view's list passes the cursor's filter.
    virtual bool ViewIncludes(TDSRow& row) { return RecordFiltered(&row); }
    virtual TDSStore* Store() const = 0;
    virtual TDSRow* ParentRowForView() const { return nullptr; }
    // Files the edited record: row is the row being edited, or newRow the one being inserted, to go before
    // the row before (at the end when null), its insert logged at logPosition.
    virtual void InternalPost(TDSRecord record, TDSRow* row, std::unique_ptr<TDSRow> newRow, TDSRow* before,
                              size_t logPosition);
    virtual void InternalDelete(TDSRow& row);
    virtual void InternalCancel(std::unique_ptr<TDSRow> newRow);
    virtual void InternalInitRecord(TDSRecordBuilder& builder);
    // The store level of this dataset's rows.
    virtual const TDSLayout* Level() const = 0;
    // The new row of an insert, built detached so its own details can hang below it.
    virtual std::unique_ptr<TDSRow> NewDetachedRow(TDSRecord record);
    virtual void InternalRefresh() {}
    // Asked when the cursor wants rows past the last one held (all of them for Last); answers whether rows came.
    virtual bool FetchMoreRows(bool all) { (void)all; return false; }

    virtual void DoOnNewRecord();
    virtual void CheckFieldCompatibility(TField* field, const TDSFieldDesc& desc);
    virtual void CreateFields();
    virtual bool RecordFiltered(TDSRow* row);

    // Helpers for descendants.
    void InvalidateView();
    void SyncView() const;
    // The rows of the order (valid until the next change of the data).
    const TDSView& View() const { SyncView(); return m_view; }
    TDSRow* CurrentRow() const;
    // The row the nested details of this dataset hang below: the record being inserted, else the cursor's row.
    TDSRow* RowForDetails() const;
    void BindFields();
    void UnbindFields();
    void DestroyDefaultFields();
    void CheckRequiredFields();
    // Leaves the dataset field this dataset is nested in (closing it first).
    void DetachFromDataSetField();
    // Closes without events and without the release of its data by a descendant: used while being destroyed.
    void CloseForDestruction();
    bool IsCursorOpen() const { return m_cursorOpen; }
    void SetState(TDataSetState state);
    void NotifyNested();
    // The first row of the order from start whose key fields hold the values; -1 when none.
    Integer FindRow(const std::vector<TField*>& fields, const Variant& values, TLocateOptions options,
                    Integer start = 0) const;
    Integer ViewIndexOf(Cardinal serial) const;
    // Shows the rows as they stand after a post, a cancel or a delete: the cursor stays on its row.
    void ShowChanges();
    // Moves the cursor to a row of the order and tells everyone (the caller sent BeforeScroll).
    void JumpTo(Integer index);
    // Registers a dataset that must follow this one's cursor (a detail, or a clone of one).
    static void AddNested(TDataSet* master, TDataSet* nested);
    static void RemoveNested(TDataSet* master, TDataSet* nested);
    static TDSRow* DetailParentOf(const TDataSet* master) { return master->RowForDetails(); }
    static const TDSLayout* LevelOf(const TDataSet* dataSet) { return dataSet->Level(); }
    [[noreturn]] void Error(const AnsiString& message) const { DatabaseError(message, this); }

private:
    friend class TField;
    friend class TFields;
    friend class TDataSource;
    friend class TFieldDefs;
    friend class TDataSetField;

    void OpenCursor();
    void CloseCursor();
    void BeginInsertAppend();
    void EndInsertAppend();
    void DoInsert(bool append);
    void CheckCanModify();
    void CheckOperation(void (TDataSet::*operation)(), TDataSetErrorEvent& errorEvent);
    void DoPost();
    void DoDelete();
    void DoEdit();
    void CheckNestedBrowseMode();
    // Puts the cursor on a row of the order; its calculated values are computed afresh.
    void MoveTo(Integer index);
    void RememberCurrent() const;
    void RebuildView() const;
    void ParentScrolled();


    // Field access.
    const TDSRecord* ReadRecord(const TField* field) const;
    const TDSRecord* ReadOldRecord(const TField* field) const;
    TDSRow* RowAtVirtual(Integer index) const;
    // RowAtVirtual and ActiveRow on a view already in step (SyncView called since the last change).
    TDSRow* SyncedRowAtVirtual(Integer index) const;
    TDSRow* SyncedActiveRow() const;
    bool Inserting() const { return m_state == dsInsert && m_newRow != nullptr; }
    void WriteField(TField* field, const TDSValue& value);
    // What follows a field write: the modified mark, OnChange and the field-change event.
    void FieldWritten(TField* field, TFieldKind kind, bool calcState);
    void CalculateFields(TDSRow* row, const TDSRecord* data, TDSRecord& calcRecord);
    void CalculateInternalFields();
    const TDSRecord* CalcRecordOf(TDSRow* row) const;
    void UpdateCalcFields();
    TDSRow* ActiveRow() const;
    bool HasCalcFields() const { return m_calcLayout && m_calcLayout->SlotCount() > 0; }

    void AddDataSource(TDataSource* source);
    void RemoveDataSource(TDataSource* source);

    bool EvaluateFilter();
    // The view's row positions by the values of fields, for exact searches repeated on an unchanged view.
    const TSearchIndex* SearchIndexFor(const std::vector<TField*>& fields) const;

    std::unique_ptr<TFields> m_fields;
    std::unique_ptr<TFieldDefs> m_fieldDefs;
    std::shared_ptr<TFilterNode> m_filterExpr;
    mutable std::shared_ptr<TSearchIndex> m_searchIndex;
    AnsiString m_filterExprText;
    std::vector<TDataSource*> m_dataSources;
    std::vector<TDataSet*> m_nestedDataSets;
    TDataSetField* m_dataSetField = nullptr;

    TDataSetState m_state = dsInactive;
    bool m_cursorOpen = false;
    bool m_defaultFields = false;
    bool m_modified = false;
    bool m_filtered = false;
    AnsiString m_filterText;
    TFilterOptions m_filterOptions;
    Integer m_disableCount = 0;
    TDataSetState m_disableState = dsInactive;
    TDataEvent m_enableEvent = deDataSetChange;
    Integer m_constraintsDisabled = 0;

    // The cursor over the view.
    mutable TDSView m_view;
    mutable std::uint64_t m_viewStamp = 0;  // the view's stamp the cursor was last placed by
    mutable Cardinal m_viewParent = 0;
    mutable Integer m_cursor = -1;
    mutable Cardinal m_cursorSerial = 0;
    mutable bool m_bof = true;
    mutable bool m_eof = true;
    Integer m_activeOverride = -1;

    // The record being edited or inserted.
    TDSRecord m_editRecord;
    TDSRecord m_editCalc;
    std::unique_ptr<TDSRow> m_newRow;
    size_t m_newRowLogPosition = 0;
    Integer m_insertPosition = -1;
    bool m_appending = false;
    bool m_destroying = false;
    bool m_reopenWithParent = false;
    Cardinal m_notifiedParent = 0;

    // Calculated values: their own layout, and the values of the rows lately shown.
    std::unique_ptr<TDSLayout> m_calcLayout;
    mutable std::unordered_map<Cardinal, TDSRecord> m_calcCache;
    mutable std::uint64_t m_calcVersion = 0;
    TDSRow* m_calcRow = nullptr;
    const TDSRecord* m_calcData = nullptr;
    TDSRecord* m_calcTarget = nullptr;
    TDSRow* m_filterRow = nullptr;
    bool m_calculating = false;
};

// ---------------------------------------------------------------------------------------------------------------
// Data sources and links

// Joins a dataset to the controls that show it.
class TDataSource : public TComponent {
    DECLARE_CLASS(TDataSource, TComponent)
public:
    explicit TDataSource(TComponent* owner);
    ~TDataSource() override;

    TDataSet* DataSet() const { return m_dataSet; }
    void SetDataSet(TDataSet* dataSet);
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    TDataSetState State() const { return m_state; }
    // Puts the dataset into edit when AutoEdit allows and it is browsing.
    void Edit();
    bool IsLinkedTo(const TDataSet* dataSet) const;
    const std::vector<TDataLink*>& DataLinks() const { return m_dataLinks; }

    bool AutoEdit = true;
    TDataChangeEvent OnDataChange;
    TNotifyEvent OnStateChange;
    TNotifyEvent OnUpdateData;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TDataSet;
    friend class TDataLink;

    void DataEvent(TDataEvent event, intptr_t info);
    void UpdateState();
    void AddDataLink(TDataLink* link);
    void RemoveDataLink(TDataLink* link);

    TDataSet* m_dataSet = nullptr;
    std::vector<TDataLink*> m_dataLinks;
    TDataSetState m_state = dsInactive;
    bool m_enabled = true;
};

// The tie of one control to a data source. BufferCount rows are kept for the control (a grid asks for as many as
// it shows); ActiveRecord selects the one whose values the fields read while the control draws it.
class TDataLink : public TPersistent {
    DECLARE_CLASS(TDataLink, TPersistent)
public:
    TDataLink();
    ~TDataLink() override;

    TDataSource* DataSource() const { return m_dataSource; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    bool Active() const { return m_active; }
    bool Editing() const { return m_editing; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    Integer ActiveRecord() const;
    void SetActiveRecord(Integer record);
    Integer BufferCount() const { return m_bufferCount; }
    void SetBufferCount(Integer count);
    Integer RecordCount() const;
    // Row of the dataset's order shown in the link's first buffer.
    Integer FirstRecord() const { return m_firstRecord; }
    bool Bof() const;
    bool Eof() const;
    Integer MoveBy(Integer distance);
    // Asks the data source to edit; true when the dataset is now editing.
    bool Edit();
    void UpdateRecord();

protected:
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(Integer) { DataSetChanged(); }
    virtual void EditingChanged() {}
    virtual void FocusControl(TField*& field) { (void)field; }
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField*) {}
    virtual void UpdateData() {}
    virtual void DataEvent(TDataEvent event, intptr_t info);

private:
    friend class TDataSource;

    void UpdateActive();
    void UpdateEditing();
    Integer UpdateRange();

    TDataSource* m_dataSource = nullptr;
    Integer m_bufferCount = 1;
    Integer m_firstRecord = 0;
    bool m_active = false;
    bool m_editing = false;
    bool m_readOnly = false;
    bool m_updating = false;
};

// The link of a control that shows one field.
class TFieldDataLink : public TDataLink {
    DECLARE_CLASS(TFieldDataLink, TDataLink)
public:
    TFieldDataLink() = default;

    TField* Field() const { return m_field; }
    bool Editing() const { return m_editing; }
    const AnsiString& FieldName() const { return m_fieldName; }
    void SetFieldName(const AnsiString& name);
    TComponent* Control = nullptr;
    bool CanModify() const;
    bool Edit();
    // The control's value was changed by the user: UpdateRecord will hand it to the field.
    void Modified() { m_modified = true; }
    bool IsModified() const { return m_modified; }
    // Shows the field's value again, dropping the user's change.
    void Reset();

    TNotifyEvent OnDataChange;
    TNotifyEvent OnEditingChange;
    TNotifyEvent OnUpdateData;
    TNotifyEvent OnActiveChange;

    // How a link hands the focus to its control; the user-interface layer installs it.
    using FocusHandler = bool (*)(TComponent* control);
    static void SetFocusHandler(FocusHandler handler);

protected:
    void ActiveChanged() override;
    void EditingChanged() override;
    void FocusControl(TField*& field) override;
    void LayoutChanged() override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;

private:
    void UpdateField();
    void SetField(TField* field);

    TField* m_field = nullptr;
    AnsiString m_fieldName;
    bool m_editing = false;
    bool m_modified = false;
};
