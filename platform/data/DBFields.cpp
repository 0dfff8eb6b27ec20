// TField and the field classes: conversions between a column's stored value and the types code asks for.
#include "platform/data/DB.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The class library's short names of value types, for conversion errors.
[[noreturn]] void ConvertError(const char* messageFormat, const AnsiString& text, const TField* field)
{
    // Both %s places are filled in a fixed order, the rejected text first and the field's name
    // second, so each message passed in has to name them in that order.
    DatabaseErrorFmt(messageFormat, {text, field->DisplayName()});
}

// The name passed in mixed case is shown as it stands for a null field and in capitals for one
// with a value: "Blob" gives "(Blob)" on a null record and "(BLOB)" once there is data. The
// content itself is never part of the text.
AnsiString DescOf(const TField* field, const char* name)
{
    // Object and binary fields show their kind, in capitals once they hold a value.
    AnsiString text = "(";
    text += field->IsNull() ? AnsiString(name) : UpperCase(name);
    text += ")";
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// TField

TField::TField(TComponent* owner) : TComponent(owner)
{
}

TField::TField(TComponent* owner, TFieldType dataType) : TComponent(owner), m_dataType(dataType)
{
}

// The field takes itself off the dataset's list so that the list is not left with a pointer to a
// destroyed object. It goes straight to the list and not through SetDataSet, whose CheckInactive
// calls are meant for a deliberate move and have no place in a destructor.
TField::~TField()
{
    if (m_dataSet)
        m_dataSet->m_fields->Remove(this);
    m_dataSet = nullptr;
}

// Moves the field from one dataset's list to another's; null just detaches it. The same dataset
// again is a no-op, so it does not reach the checks for an open dataset.
void TField::SetDataSet(TDataSet* dataSet)
{
    if (dataSet == m_dataSet)
        return;
    // Both the old and the new dataset are checked before either list is touched. If one of the
    // checks raises, the field is still whole in its old place and not removed from one list
    // without being in the other.
    if (m_dataSet)
        m_dataSet->CheckInactive();
    if (dataSet)
        dataSet->CheckInactive();
    if (m_dataSet)
        m_dataSet->m_fields->Remove(this);
    m_dataSet = dataSet;
    if (m_dataSet) {
        m_dataSet->m_fields->Add(this);
        // A field of the owner (not of the dataset) makes the dataset's fields persistent ones.
        if (Owner() != m_dataSet)
            m_dataSet->m_defaultFields = false;
    }
}

// The name ties the field to its column, so it changes only while the dataset is closed. Comparing
// first lets code assign the same name again on an open dataset without an error.
void TField::SetFieldName(const AnsiString& name)
{
    if (name == m_fieldName)
        return;
    if (m_dataSet)
        m_dataSet->CheckInactive();
    m_fieldName = name;
}

AnsiString TField::FullName() const
{
    return m_fieldName;
}

AnsiString TField::DisplayLabel() const
{
    return m_displayLabel.empty() ? m_fieldName : m_displayLabel;
}

// A label equal to the field name is stored as empty, and DisplayLabel falls back to the name. So
// a field named "ID" with the label "ID" keeps following its name: renamed to "CODE", it shows
// "CODE". A label that differs stays as it was set.
void TField::SetDisplayLabel(const AnsiString& label)
{
    const AnsiString value = label == m_fieldName ? AnsiString() : label;
    if (value == m_displayLabel)
        return;
    m_displayLabel = value;
    PropertyChanged(true);
}

// Zero or a negative width means that none was set, and the width is then worked out by
// DefaultDisplayWidth on each call.
Integer TField::DisplayWidth() const
{
    return m_displayWidth > 0 ? m_displayWidth : DefaultDisplayWidth();
}

void TField::SetDisplayWidth(Integer width)
{
    if (width == m_displayWidth)
        return;
    m_displayWidth = width;
    PropertyChanged(true);
}

// The position is looked up in the dataset's list each time and not kept in the field, so it stays
// right when other fields are moved, added or removed. A field with no dataset gives -1.
Integer TField::Index() const
{
    return m_dataSet ? m_dataSet->m_fields->IndexOf(this) : -1;
}

// Without a dataset there is no order to change, so the call does nothing. The index goes to Move
// as given; no range is checked here.
void TField::SetIndex(Integer index)
{
    if (!m_dataSet)
        return;
    const Integer current = Index();
    if (index == current)
        return;
    m_dataSet->m_fields->Move(current, index);
    PropertyChanged(true);
}

void TField::SetVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    PropertyChanged(true);
}

void TField::SetReadOnly(bool readOnly)
{
    if (readOnly == m_readOnly)
        return;
    m_readOnly = readOnly;
    PropertyChanged(false);
}

// Size changes how the value is stored, so it needs a closed dataset, unlike width, label or
// alignment, which only send an event. What it counts depends on the class: characters in a string
// field, bytes in a binary field, digits after the point in a BCD field.
void TField::SetSize(Integer size)
{
    if (size == m_size)
        return;
    if (m_dataSet)
        m_dataSet->CheckInactive();
    m_size = size;
}

Integer TField::DataSize() const
{
    return 0;
}

void TField::SetFieldKind(TFieldKind kind)
{
    if (kind == m_fieldKind)
        return;
    if (m_dataSet)
        m_dataSet->CheckInactive();
    m_fieldKind = kind;
}

// The numeric constructors call this before a dataset is attached. That works because
// PropertyChanged sends nothing without an open dataset.
void TField::SetAlignment(TAlignment alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    PropertyChanged(false);
}

bool TField::IsIndexField() const
{
    return m_dataSet && m_dataSet->IsIndexField(this);
}

// Every condition has to hold: the field is not read-only, its dataset is open, its kind is one
// whose value can be set by an edit, and the dataset itself allows changes. Aggregate fields,
// among others, fail at the kind check whatever the dataset says.
bool TField::CanModify() const
{
    if (m_readOnly || !m_dataSet || !m_dataSet->Active())
        return false;
    if (m_fieldKind != fkData && m_fieldKind != fkInternalCalc)
        return false;
    return m_dataSet->CanModify();
}

// Judges one character alone, as for a key press, and not the text as a whole: "1-+" passes
// character by character and is refused only when SetAsString parses it. Types not listed take any
// character.
bool TField::IsValidChar(char c) const
{
    switch (m_dataType) {
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        return (c >= '0' && c <= '9') || c == '+' || c == '-';
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
        // The separator is read from the settings at each call, so where it is a comma, "," is
        // accepted and "." is not.
        return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == 'E' || c == 'e' ||
               c == FormatSettings().DecimalSeparator;
    default:
        return true;
    }
}

// Common end of the property setters. A change of label, width, order or visibility is sent as a
// layout change, others as a plain dataset change. With no open dataset nobody is told, which also
// lets constructors use the setters.
void TField::PropertyChanged(bool layoutAffected)
{
    if (m_dataSet && m_dataSet->Active())
        m_dataSet->DataEvent(layoutAffected ? deLayoutChange : deDataSetChange, 0);
}

// LookupDataSet is a plain reference to a component owned elsewhere. When that component goes away
// the reference is cleared here, or it would be left pointing at freed memory.
void TField::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == LookupDataSet)
        LookupDataSet = nullptr;
}

// Does not return: it raises the error. That is why the base conversions below that give a result
// have no return statement, and why a field class supports just the conversions that it overrides
// or that are built on ones it overrides.
void TField::AccessError(const char* typeName) const
{
    DatabaseErrorFmt("Invalid field type conversion: field '%s' cannot be read or written as %s",
                     {DisplayName(), typeName});
}

// Single entry for reading a stored value; IsNull and the Raw methods all come through here. The
// result is true only when there is a record, the field has a slot in it and that slot is not
// null. On false the record must not be read, even where the pointer is set.
bool TField::GetRaw(const TDSRecord*& record) const
{
    // Nested datasets and object fields hold no value of their own: they read as null.
    if (m_storage == TDSKind::Nested || m_storage == TDSKind::None) {
        record = nullptr;
        return false;
    }
    // m_validating takes the place of the dataset's own record while it is set. OldValue uses this
    // to make the ordinary conversions read from another record without knowing it.
    record = m_validating ? m_validating : (m_dataSet ? m_dataSet->ReadRecord(this) : nullptr);
    return record != nullptr && m_slot >= 0 && !record->IsNull(m_slot);
}

// Null reads as 0 here, as it does in RawFloat, and as an empty view in RawBytes. Code that has to
// tell null from a real zero asks IsNull first, as the AsVariant and GetText methods of the number
// fields do.
Int64 TField::RawInteger() const
{
    const TDSRecord* record;
    return GetRaw(record) ? record->Integer64(m_slot) : 0;
}

double TField::RawFloat() const
{
    const TDSRecord* record;
    return GetRaw(record) ? record->Float(m_slot) : 0;
}

// The view owns nothing; the bytes belong to the record. Callers that keep the value copy it, as
// AsString does.
std::string_view TField::RawBytes() const
{
    const TDSRecord* record;
    return GetRaw(record) ? record->Bytes(m_slot) : std::string_view();
}

bool TField::IsNull() const
{
    const TDSRecord* record;
    return !GetRaw(record);
}

// The four Write methods are the way into the dataset for the setters in all field classes.
// Without a dataset there is no record to hold the value, so they raise an error instead of
// dropping it.
void TField::WriteNull()
{
    m_dataSet ? m_dataSet->WriteField(this, TDSValue::Null())
              : DatabaseErrorFmt("Field '%s' has no dataset", {DisplayName()});
}

void TField::WriteInteger(Int64 value)
{
    m_dataSet ? m_dataSet->WriteField(this, TDSValue::OfInteger(value))
              : DatabaseErrorFmt("Field '%s' has no dataset", {DisplayName()});
}

void TField::WriteFloat(double value)
{
    m_dataSet ? m_dataSet->WriteField(this, TDSValue::OfFloat(value))
              : DatabaseErrorFmt("Field '%s' has no dataset", {DisplayName()});
}

void TField::WriteBytes(std::string_view bytes)
{
    m_dataSet ? m_dataSet->WriteField(this, TDSValue::OfBytes(bytes))
              : DatabaseErrorFmt("Field '%s' has no dataset", {DisplayName()});
}

void TField::Clear()
{
    WriteNull();
}

// Gives the value from the record that ReadOldRecord supplies, or Null when there is none. It
// reads through the field's own AsVariant, so every class gets its old value in the right type
// without code of its own.
Variant TField::OldValue() const
{
    if (!m_dataSet)
        return Null();
    const TDSRecord* old = m_dataSet->ReadOldRecord(this);
    if (!old)
        return Null();
    auto* self = const_cast<TField*>(this);
    // The earlier pointer is kept and put back, not just set to null, because this can be called
    // while another record is already in place. For the time of the call all reads of this field
    // come from the old record.
    const TDSRecord* saved = self->m_validating;
    self->m_validating = old;
    try {
        Variant value = AsVariant();
        self->m_validating = saved;
        return value;
    } catch (...) {
        self->m_validating = saved;
        throw;
    }
}

AnsiString TField::AsString() const
{
    AccessError("String");
}

void TField::SetAsString(const AnsiString&)
{
    AccessError("String");
}

Integer TField::AsInteger() const
{
    AccessError("Integer");
}

void TField::SetAsInteger(Integer)
{
    AccessError("Integer");
}

// Built on AsInteger, so a class that overrides only that gets this one too, within the range of
// Integer. Classes that hold wider numbers override it.
Int64 TField::AsLargeInt() const
{
    return AsInteger();
}

// The value is checked before it is narrowed, since the cast would otherwise turn a number outside
// Integer into a different one. 3000000000, for one, is refused with an error.
void TField::SetAsLargeInt(Int64 value)
{
    if (value < std::numeric_limits<Integer>::min() || value > std::numeric_limits<Integer>::max())
        AccessError("LargeInt");
    SetAsInteger(static_cast<Integer>(value));
}

double TField::AsFloat() const
{
    AccessError("Float");
}

void TField::SetAsFloat(double)
{
    AccessError("Float");
}

Currency TField::AsCurrency() const
{
    return Currency(AsFloat());
}

void TField::SetAsCurrency(Currency value)
{
    SetAsFloat(value.ToDouble());
}

bool TField::AsBoolean() const
{
    AccessError("Boolean");
}

void TField::SetAsBoolean(bool)
{
    AccessError("Boolean");
}

TDateTime TField::AsDateTime() const
{
    AccessError("DateTime");
}

void TField::SetAsDateTime(TDateTime)
{
    AccessError("DateTime");
}

Variant TField::AsVariant() const
{
    AccessError("Variant");
}

// Default for classes without a typed conversion: null and empty variants both clear the field,
// and all else goes in as text, through the class's own SetAsString.
void TField::SetAsVariant(const Variant& value)
{
    if (value.IsNull() || value.IsEmpty())
        Clear();
    else
        SetAsString(value.AsString());
}

// Wide text is converted through the system's ANSI code page to and from AsString.
// TWideStringField overrides both directions to keep its characters as they are.
WideString TField::AsWideString() const
{
    return MultiByteToWide(CP_ACP, AsString());
}

void TField::SetAsWideString(const WideString& value)
{
    SetAsString(WideToMultiByte(CP_ACP, value));
}

void TField::GetText(AnsiString& text, bool) const
{
    text = AsString();
}

// False means that the field has no stored text that can be shown as it is, so the text has to
// come from DisplayText.
bool TField::StoredDisplayText(std::string_view&) const
{
    return false;
}

// Text for editing; DisplayText does the same with the flag set to true. A handler in OnGetText
// replaces GetText altogether: the text starts empty, so a handler that leaves it alone gives an
// empty text.
AnsiString TField::Text() const
{
    AnsiString text;
    if (OnGetText)
        OnGetText(const_cast<TField*>(this), text, false);
    else
        GetText(text, false);
    return text;
}

AnsiString TField::DisplayText() const
{
    AnsiString text;
    if (OnGetText)
        OnGetText(const_cast<TField*>(this), text, true);
    else
        GetText(text, true);
    return text;
}

// Counterpart of Text: a handler in OnSetText takes over completely, so the value is stored only
// if the handler does that itself.
void TField::SetText(const AnsiString& text)
{
    if (OnSetText)
        OnSetText(this, text);
    else
        SetTextValue(text);
}

void TField::FocusControl()
{
    if (!m_dataSet || !m_dataSet->Active())
        return;
    TField* field = this;
    // Receivers get the address of a local variable that holds the field, not the field itself. It
    // is valid only while DataEvent runs and must not be kept.
    m_dataSet->DataEvent(deFocusControl, reinterpret_cast<intptr_t>(&field));
}

// An edit mask is "mask;save literals;blank": 0 digit, 9 digit or blank, # digit, sign or blank, L letter,
// l letter or blank, A letter or digit, a the same or blank, C any character, c any or blank; \ quotes the next
// character; ! > < only steer the editor. Other characters are literals, kept in the text when the second part
// is not 0.
bool TField::IsValidEditText(const AnsiString& text) const
{
    if (m_editMask.empty())
        return true;
    AnsiString mask = m_editMask;
    bool saveLiterals = true;
    char blank = '_';
    // The last two ";"-parts are the switches (a quoted ";" inside the mask stays in it).
    const auto last = mask.rfind(';');
    // With "!99/99/00;1;_" the last ";" stands before "_" and the second before "1", so blank is
    // "_", literals are kept and the mask becomes "!99/99/00". With "000;0" there is only one ";":
    // the part after it is the literals switch and the blank stays "_". A quoted last ";" belongs
    // to the mask, and nothing is cut off.
    if (last != AnsiString::npos && last > 0 && mask[last - 1] != '\\') {
        const auto second = mask.rfind(';', last - 1);
        if (second != AnsiString::npos && (second == 0 || mask[second - 1] != '\\')) {
            saveLiterals = mask.substr(second + 1, last - second - 1) != "0";
            if (last + 1 < mask.size())
                blank = mask[last + 1];
            mask.resize(second);
        } else {
            saveLiterals = mask.substr(last + 1) != "0";
            mask.resize(last);
        }
    }
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const auto isAlpha = [](char c) {
        // The conversion to unsigned is needed because isalpha is undefined for negative values,
        // which bytes from 0x80 up would be where char is signed. Those bytes count as letters, so
        // national characters pass.
        const auto b = static_cast<unsigned char>(c);
        return b >= 0x80 || std::isalpha(b);
    };
    const auto isBlank = [&](char c) { return c == ' ' || c == blank; };
    size_t t = 0;
    for (size_t m = 0; m < mask.size(); ++m) {
        char code = mask[m];
        // These three take no place in the text, so "!99/99/00" is matched against an entry like
        // "12/05/99" from its first character on.
        if (code == '!' || code == '>' || code == '<')
            continue;
        bool literal = false;
        // The quoted character is taken over and marked as a literal before the code letters are
        // looked at, so "\L" demands an "L" and not just any letter. A backslash at the very end
        // has nothing to quote and counts as a literal itself.
        if (code == '\\' && m + 1 < mask.size()) {
            code = mask[++m];
            literal = true;
        } else if (std::strchr("09#LlAaCc", code) == nullptr) {
            literal = true;
        }
        if (literal) {
            // When literals are not saved the text does not contain them, so the mask moves on and
            // the text stays where it is: "000-00" with the switch at 0 matches "12345".
            if (!saveLiterals)
                continue;
            if (t >= text.size() || text[t] != code)
                return false;
            ++t;
            continue;
        }
        // Past the end of the text a blank is assumed, so optional places may be left off while
        // required ones fail on present. The mask "009" accepts "12", since the 9 takes the blank,
        // but not "1", where the second 0 finds nothing.
        const char c = t < text.size() ? text[t] : ' ';
        const bool present = t < text.size();
        bool ok = false;
        switch (code) {
        case '0': ok = present && isDigit(c); break;
        case '9': ok = isDigit(c) || isBlank(c); break;
        case '#': ok = isDigit(c) || c == '+' || c == '-' || isBlank(c); break;
        case 'L': ok = present && isAlpha(c); break;
        case 'l': ok = isAlpha(c) || isBlank(c); break;
        case 'A': ok = present && (isAlpha(c) || isDigit(c)); break;
        case 'a': ok = isAlpha(c) || isDigit(c) || isBlank(c); break;
        case 'C': ok = present; break;
        default: ok = true; break;
        }
        if (!ok)
            return false;
        // An assumed blank is not in the text, so t must not pass the end for it.
        if (present)
            ++t;
    }
    // Characters left over after the last place of the mask make the text invalid.
    return t >= text.size();
}

// ---------------------------------------------------------------------------------------------------------------
// TStringField

TStringField::TStringField(TComponent* owner) : TField(owner, ftString)
{
    // No dataset is attached yet, so the check for a closed one is not reached. Twenty characters
    // is the size until code sets another.
    TField::SetSize(20);
}

TStringField::TStringField(TComponent* owner, TFieldType dataType) : TField(owner, dataType)
{
    TField::SetSize(20);
}

void TStringField::SetFixedChar(bool fixed)
{
    SetDataType(fixed ? ftFixedChar : ftString);
}

AnsiString TStringField::AsString() const
{
    return AnsiString(RawBytes());
}

// Offers the stored bytes directly, without building a string. With an OnGetText handler the shown
// text may differ from the stored one, so the offer is withdrawn and the handler gets its turn
// through DisplayText.
bool TStringField::StoredDisplayText(std::string_view& text) const
{
    if (OnGetText)
        return false;
    text = RawBytes();
    return true;
}

// Text longer than Size is cut without an error: with Size 3, "ABCD" is stored as "ABC". A Size of
// 0 means no limit. An empty text is written as such and does not go through Clear, unlike in the
// number, date and Boolean fields.
void TStringField::SetAsString(const AnsiString& value)
{
    if (Size() > 0 && value.size() > static_cast<size_t>(Size()))
        WriteBytes(std::string_view(value).substr(0, static_cast<size_t>(Size())));
    else
        WriteBytes(value);
}

// The text is parsed on each read. A null field reaches StrToInt as an empty text and not as 0, so
// code that may meet nulls should ask IsNull first.
Integer TStringField::AsInteger() const
{
    return StrToInt(AsString());
}

void TStringField::SetAsInteger(Integer value)
{
    SetAsString(IntToStr(value));
}

Int64 TStringField::AsLargeInt() const
{
    return StrToInt64(AsString());
}

double TStringField::AsFloat() const
{
    return StrToFloat(AsString());
}

void TStringField::SetAsFloat(double value)
{
    SetAsString(FloatToStr(value));
}

// Only the first character counts: "True", "yes" and "T" are true. All else is false and raises no
// error, including "1", an empty text and null.
bool TStringField::AsBoolean() const
{
    const AnsiString s = AsString();
    return !s.empty() && std::strchr("TtYy", s[0]) != nullptr;
}

void TStringField::SetAsBoolean(bool value)
{
    SetAsString(value ? "T" : "F");
}

TDateTime TStringField::AsDateTime() const
{
    return StrToDateTime(AsString());
}

Variant TStringField::AsVariant() const
{
    if (IsNull())
        return Null();
    return Variant(AsString());
}

void TStringField::SetAsVariant(const Variant& value)
{
    if (value.IsNull() || value.IsEmpty())
        Clear();
    else
        SetAsString(value.AsString());
}

// ---------------------------------------------------------------------------------------------------------------
// TWideStringField

TWideStringField::TWideStringField(TComponent* owner) : TStringField(owner, ftWideString)
{
}

// The column holds two bytes for each UTF-16 unit, so 10 bytes give 5 units and an odd last byte
// is left out. The bytes are copied because a view of them need not be aligned for 16-bit access.
WideString TWideStringField::AsWideString() const
{
    const std::string_view bytes = RawBytes();
    WideString text(bytes.size() / 2, u'\0');
    if (!text.empty())
        std::memcpy(text.data(), bytes.data(), text.size() * 2);
    return text;
}

// Size counts UTF-16 units, not bytes: with Size 5 at most 10 bytes are written. Longer text is
// cut without an error.
void TWideStringField::SetAsWideString(const WideString& value)
{
    const size_t units = Size() > 0 ? std::min(value.size(), static_cast<size_t>(Size())) : value.size();
    WriteBytes(std::string_view(reinterpret_cast<const char*>(value.data()), units * 2));
}

AnsiString TWideStringField::AsString() const
{
    return WideToMultiByte(CP_ACP, AsWideString());
}

void TWideStringField::SetAsString(const AnsiString& value)
{
    SetAsWideString(MultiByteToWide(CP_ACP, value));
}

Variant TWideStringField::AsVariant() const
{
    if (IsNull())
        return Null();
    return Variant(AsWideString());
}

// Takes the variant's wide text directly. Going through SetAsString would pass it through the ANSI
// code page, where characters without a place in that page are lost.
void TWideStringField::SetAsVariant(const Variant& value)
{
    if (value.IsNull() || value.IsEmpty())
        Clear();
    else
        SetAsWideString(value.AsWideString());
}

// ---------------------------------------------------------------------------------------------------------------
// TNumericField

TNumericField::TNumericField(TComponent* owner) : TField(owner)
{
    SetAlignment(taRightJustify);
}

TNumericField::TNumericField(TComponent* owner, TFieldType dataType) : TField(owner, dataType)
{
    SetAlignment(taRightJustify);
}

void TNumericField::SetDisplayFormat(const AnsiString& format)
{
    if (format == m_displayFormat)
        return;
    m_displayFormat = format;
    PropertyChanged(false);
}

void TNumericField::SetEditFormat(const AnsiString& format)
{
    if (format == m_editFormat)
        return;
    m_editFormat = format;
    PropertyChanged(false);
}

// Display text uses the display format; edit text uses the edit format and falls back to the
// display format when there is none. The result can be empty, which callers take as "use the
// field's own default form".
const AnsiString& TNumericField::FormatFor(bool displayText) const
{
    return displayText || m_editFormat.empty() ? m_displayFormat : m_editFormat;
}

// ---------------------------------------------------------------------------------------------------------------
// Integer fields

TIntegerField::TIntegerField(TComponent* owner)
    : TIntegerField(owner, ftInteger, std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max())
{
}

// Low and high are the limits of the column's type. The classes below differ from this one only in
// these and in the data type.
TIntegerField::TIntegerField(TComponent* owner, TFieldType dataType, Int64 low, Int64 high)
    : TNumericField(owner, dataType), m_low(low), m_high(high)
{
}

// MinValue and MaxValue both at 0 mean that no limits were set, and the type's range applies. As
// soon as one differs from 0, the pair replaces that range: 0 and 100 refuse both -1 and 101.
void TIntegerField::CheckRange(Int64 value) const
{
    Int64 low = m_low, high = m_high;
    if (MinValue != 0 || MaxValue != 0) {
        low = MinValue;
        high = MaxValue;
    }
    if (value < low || value > high)
        DatabaseErrorFmt("%d is not a valid value for field '%s'. The allowed range is %d to %d",
                         {value, DisplayName(), low, high});
}

AnsiString TIntegerField::AsString() const
{
    return IsNull() ? AnsiString() : IntToStr(RawInteger());
}

// An empty text means null, not 0. All the setters of this class end in SetAsLargeInt, so the
// range check cannot be passed by choosing another type.
void TIntegerField::SetAsString(const AnsiString& value)
{
    if (value.empty()) {
        Clear();
        return;
    }
    Int64 number;
    if (!TryStrToInt64(value, number))
        ConvertError("'%s' is not a valid integer value for field '%s'", value, this);
    SetAsLargeInt(number);
}

Integer TIntegerField::AsInteger() const
{
    return static_cast<Integer>(RawInteger());
}

void TIntegerField::SetAsInteger(Integer value)
{
    SetAsLargeInt(value);
}

Int64 TIntegerField::AsLargeInt() const
{
    return RawInteger();
}

void TIntegerField::SetAsLargeInt(Int64 value)
{
    CheckRange(value);
    WriteInteger(value);
}

double TIntegerField::AsFloat() const
{
    return static_cast<double>(RawInteger());
}

void TIntegerField::SetAsFloat(double value)
{
    SetAsLargeInt(Round(value));
}

Variant TIntegerField::AsVariant() const
{
    if (IsNull())
        return Null();
    // Only the 64-bit type needs the wide variant; the others give a plain int, which is what code
    // that looks at the variant's type expects of them.
    if (DataType() == ftLargeint)
        return Variant(static_cast<long long>(RawInteger()));
    return Variant(static_cast<int>(RawInteger()));
}

// Text goes through SetAsString so that a bad number is reported with the field's name and an
// empty text clears the field. Other values are converted by the variant itself.
void TIntegerField::SetAsVariant(const Variant& value)
{
    if (value.IsNull() || value.IsEmpty())
        Clear();
    else if (VarIsStr(value))
        SetAsString(value.AsString());
    else
        SetAsLargeInt(value.AsInt64());
}

void TIntegerField::GetText(AnsiString& text, bool displayText) const
{
    text.clear();
    // Null has to be caught before formatting, since RawInteger would give 0 and the field would
    // show a number that is not there.
    if (IsNull())
        return;
    const AnsiString& format = FormatFor(displayText);
    text = format.empty() ? IntToStr(RawInteger()) : FormatFloat(format, static_cast<Extended>(RawInteger()));
}

TSmallintField::TSmallintField(TComponent* owner) : TIntegerField(owner, ftSmallint, -32768, 32767)
{
}

TWordField::TWordField(TComponent* owner) : TIntegerField(owner, ftWord, 0, 65535)
{
}

TAutoIncField::TAutoIncField(TComponent* owner)
    : TIntegerField(owner, ftAutoInc, std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max())
{
}

TLargeintField::TLargeintField(TComponent* owner)
    : TIntegerField(owner, ftLargeint, std::numeric_limits<Int64>::min(), std::numeric_limits<Int64>::max())
{
}

// ---------------------------------------------------------------------------------------------------------------
// TFloatField

TFloatField::TFloatField(TComponent* owner) : TNumericField(owner, ftFloat)
{
}

TFloatField::TFloatField(TComponent* owner, TFieldType dataType) : TNumericField(owner, dataType)
{
}

AnsiString TFloatField::AsString() const
{
    return IsNull() ? AnsiString() : FloatToStr(RawFloat());
}

void TFloatField::SetAsString(const AnsiString& value)
{
    if (value.empty()) {
        Clear();
        return;
    }
    double number;
    if (!TryStrToFloat(value, number))
        ConvertError("'%s' is not a valid floating point value for field '%s'", value, this);
    SetAsFloat(number);
}

// Rounds to a whole number instead of cutting the fraction off as a plain cast would: 2.7 is read
// as 3, not 2.
Integer TFloatField::AsInteger() const
{
    return static_cast<Integer>(Round(RawFloat()));
}

void TFloatField::SetAsInteger(Integer value)
{
    SetAsFloat(value);
}

Int64 TFloatField::AsLargeInt() const
{
    return Round(RawFloat());
}

double TFloatField::AsFloat() const
{
    return RawFloat();
}

void TFloatField::SetAsFloat(double value)
{
    // As in the integer fields, both limits at 0 mean none. With 0 and 100 set, 100.5 is refused.
    // The other setters of this class come through here, so the check holds for them too.
    if ((MinValue != 0 || MaxValue != 0) && (value < MinValue || value > MaxValue))
        DatabaseErrorFmt("%s is not a valid value for field '%s'. The allowed range is %s to %s",
                         {FloatToStr(value), DisplayName(), FloatToStr(MinValue), FloatToStr(MaxValue)});
    WriteFloat(value);
}

::Currency TFloatField::AsCurrency() const
{
    // Inside this class the plain name Currency is the Boolean member that GetText looks at, so
    // the value type needs the leading "::".
    return ::Currency(RawFloat());
}

void TFloatField::SetAsCurrency(::Currency value)
{
    SetAsFloat(value.ToDouble());
}

Variant TFloatField::AsVariant() const
{
    if (IsNull())
        return Null();
    return Variant(RawFloat());
}

void TFloatField::SetAsVariant(const Variant& value)
{
    if (value.IsNull() || value.IsEmpty())
        Clear();
    else if (VarIsStr(value))
        SetAsString(value.AsString());
    else
        SetAsFloat(value.AsDouble());
}

void TFloatField::GetText(AnsiString& text, bool displayText) const
{
    text.clear();
    if (IsNull())
        return;
    const double value = RawFloat();
    const AnsiString& format = FormatFor(displayText);
    if (!format.empty()) {
        text = FormatFloat(format, value);
        return;
    }
    // A currency field shows its symbol only in display text. Edit text uses the fixed form, which
    // SetAsString can parse again; a symbol or group separators would be refused there.
    if (Currency)
        text = FloatToStrF(value, displayText ? ffCurrency : ffFixed, Precision, FormatSettings().CurrencyDecimals);
    else
        text = FloatToStrF(value, ffGeneral, Precision, 0);
}

TCurrencyField::TCurrencyField(TComponent* owner) : TFloatField(owner, ftCurrency)
{
    // The value is still stored as a double, like in any TFloatField; only the default text form
    // changes. TBCDField is the one that stores scaled integers.
    Currency = true;
}

// ---------------------------------------------------------------------------------------------------------------
// TBCDField

TBCDField::TBCDField(TComponent* owner) : TNumericField(owner, ftBCD)
{
    // Here Size is the number of digits after the point that are kept when a value is written, not
    // a length in bytes.
    TField::SetSize(4);
}

AnsiString TBCDField::AsString() const
{
    return IsNull() ? AnsiString() : AsCurrency().ToString();
}

void TBCDField::SetAsString(const AnsiString& value)
{
    if (value.empty()) {
        Clear();
        return;
    }
    double number;
    if (!TryStrToFloat(value, number))
        ConvertError("'%s' is not a valid BCD value for field '%s'", value, this);
    SetAsFloat(number);
}

Integer TBCDField::AsInteger() const
{
    return static_cast<Integer>(Round(AsFloat()));
}

void TBCDField::SetAsInteger(Integer value)
{
    // Every Integer fits a double exactly, so nothing is lost on the way to the currency value.
    SetAsCurrency(::Currency(static_cast<double>(value)));
}

double TBCDField::AsFloat() const
{
    return AsCurrency().ToDouble();
}

void TBCDField::SetAsFloat(double value)
{
    SetAsCurrency(::Currency(value));
}

::Currency TBCDField::AsCurrency() const
{
    return ::Currency::FromScaled(RawInteger());
}

// Rounds to the column's scale while staying in integers, so no binary fraction creeps in. The
// other setters of this class that take a value end here.
void TBCDField::SetAsCurrency(::Currency value)
{
    // Keep Size digits after the point (the scale of the column).
    Int64 scaled = value.Scaled();
    // The stored form has four decimals and no more, so a larger Size acts as 4 and a negative one
    // as 0. The loop then makes unit the step between two allowed values: 100 for Size 2, 10000
    // for Size 0, 1 for Size 4, where nothing needs rounding.
    const Integer scale = std::clamp<Integer>(Size(), 0, 4);
    Int64 unit = 1;
    for (Integer i = scale; i < 4; ++i)
        unit *= 10;
    if (unit > 1) {
        const Int64 half = unit / 2;
        // Halves go away from zero. For Size 2, 1.2350 is 12350: adding 50 and dividing by 100
        // gives 124, stored as 12400, or 1.24. Integer division cuts towards zero, so negative
        // values need half subtracted: -12350 gives -12400. With half added there, it would give
        // -12300.
        scaled = (scaled >= 0 ? (scaled + half) / unit : (scaled - half) / unit) * unit;
    }
    WriteInteger(scaled);
}

Variant TBCDField::AsVariant() const
{
    if (IsNull())
        return Null();
    return Variant(AsCurrency());
}

void TBCDField::SetAsVariant(const Variant& value)
{
    if (value.IsNull() || value.IsEmpty())
        Clear();
    else if (VarIsStr(value))
        SetAsString(value.AsString());
    else
        SetAsCurrency(value.AsCurrency());
}

void TBCDField::GetText(AnsiString& text, bool displayText) const
{
    text.clear();
    if (IsNull())
        return;
    const AnsiString& format = FormatFor(displayText);
    if (!format.empty())
        text = FormatFloat(format, AsFloat());
    else if (Currency)
        text = FloatToStrF(AsFloat(), displayText ? ffCurrency : ffFixed, 15, FormatSettings().CurrencyDecimals);
    else
        text = AsCurrency().ToString();
}

// ---------------------------------------------------------------------------------------------------------------
// TBooleanField

TBooleanField::TBooleanField(TComponent* owner) : TField(owner, ftBoolean)
{
}

// The part before the first ";" is the true text and the rest the false text: "Yes;No" gives "Yes"
// and "No". Without a ";" the whole is the true text and false shows as empty.
void TBooleanField::SetDisplayValues(const AnsiString& values)
{
    if (values == m_displayValues)
        return;
    m_displayValues = values;
    const auto semicolon = values.find(';');
    m_trueText = values.substr(0, semicolon);
    m_falseText = semicolon == AnsiString::npos ? AnsiString() : values.substr(semicolon + 1);
    PropertyChanged(false);
}

AnsiString TBooleanField::AsString() const
{
    if (IsNull())
        return {};
    return RawInteger() ? m_trueText : m_falseText;
}

void TBooleanField::SetAsString(const AnsiString& value)
{
    if (value.empty()) {
        Clear();
        return;
    }
    // A text matches when it starts the true or the false text, without regard to case.
    const auto starts = [&](const AnsiString& word) {
        return value.size() <= word.size() && AnsiSameText(word.substr(0, value.size()), value);
    };
    // The false text is tried first, so a beginning shared by both words means false: with
    // "On;Off", "O" and "of" give false and "on" gives true.
    if (starts(m_falseText))
        SetAsBoolean(false);
    else if (starts(m_trueText))
        SetAsBoolean(true);
    else
        ConvertError("'%s' is not a valid boolean value for field '%s'", value, this);
}

bool TBooleanField::AsBoolean() const
{
    return RawInteger() != 0;
}

void TBooleanField::SetAsBoolean(bool value)
{
    WriteInteger(value ? 1 : 0);
}

Integer TBooleanField::AsInteger() const
{
    return RawInteger() != 0 ? 1 : 0;
}

Variant TBooleanField::AsVariant() const
{
    if (IsNull())
        return Null();
    return Variant(RawInteger() != 0);
}

void TBooleanField::SetAsVariant(const Variant& value)
{
    if (value.IsNull() || value.IsEmpty())
        Clear();
    else if (VarIsStr(value))
        SetAsString(value.AsString());
    else
        SetAsBoolean(value.AsBoolean());
}

// ---------------------------------------------------------------------------------------------------------------
// Date and time fields

TDateTimeField::TDateTimeField(TComponent* owner) : TField(owner, ftDateTime)
{
}

TDateTimeField::TDateTimeField(TComponent* owner, TFieldType dataType) : TField(owner, dataType)
{
}

void TDateTimeField::SetDisplayFormat(const AnsiString& format)
{
    if (format == m_displayFormat)
        return;
    m_displayFormat = format;
    PropertyChanged(false);
}

// Uses the edit form, so a display format, which may leave parts of the date out, does not affect
// the value as text.
AnsiString TDateTimeField::AsString() const
{
    AnsiString text;
    GetText(text, false);
    return text;
}

void TDateTimeField::SetAsString(const AnsiString& value)
{
    if (value.empty()) {
        Clear();
        return;
    }
    TDateTime date;
    bool ok;
    // The column's type decides how the text is read, so a date column takes a date alone and a
    // time column a time alone. The date is set only when the parse succeeds, which is why ok is
    // tested before it is used.
    switch (DataType()) {
    case ftDate: ok = TryStrToDate(value, date); break;
    case ftTime: ok = TryStrToTime(value, date); break;
    default: ok = TryStrToDateTime(value, date); break;
    }
    if (!ok)
        ConvertError("'%s' is not a valid date and time for field '%s'", value, this);
    SetAsDateTime(date);
}

double TDateTimeField::AsFloat() const
{
    return RawFloat();
}

void TDateTimeField::SetAsFloat(double value)
{
    SetAsDateTime(value);
}

TDateTime TDateTimeField::AsDateTime() const
{
    return RawFloat();
}

// The value counts days, with the time of day as its fraction: 45000.75 is stored as 45000 in a
// date column and as 0.75, or 18:00, in a time column. The fraction of a negative value still
// counts forward in time, so fabs turns the -0.25 left of -1.25 into 0.25.
void TDateTimeField::SetAsDateTime(TDateTime value)
{
    // A date column keeps the day, a time column the time of day.
    if (DataType() == ftDate)
        value = std::trunc(value);
    else if (DataType() == ftTime)
        value = std::fabs(value - std::trunc(value));
    WriteFloat(value);
}

Variant TDateTimeField::AsVariant() const
{
    if (IsNull())
        return Null();
    return Variant::FromDate(RawFloat());
}

void TDateTimeField::SetAsVariant(const Variant& value)
{
    if (value.IsNull() || value.IsEmpty())
        Clear();
    else if (VarIsStr(value))
        SetAsString(value.AsString());
    else
        SetAsDateTime(value.AsDate());
}

void TDateTimeField::GetText(AnsiString& text, bool displayText) const
{
    text.clear();
    // Zero is itself a valid date, so a null column must be caught here or it would show that
    // date.
    if (IsNull())
        return;
    // The display format counts only for display text. A date and time column without one leaves
    // the format empty, and the choice is then up to DateTimeToString.
    AnsiString format;
    if (displayText && !m_displayFormat.empty())
        format = m_displayFormat;
    else if (DataType() == ftDate)
        format = FormatSettings().ShortDateFormat;
    else if (DataType() == ftTime)
        format = FormatSettings().LongTimeFormat;
    DateTimeToString(text, format, RawFloat());
}

TDateField::TDateField(TComponent* owner) : TDateTimeField(owner, ftDate)
{
}

TTimeField::TTimeField(TComponent* owner) : TDateTimeField(owner, ftTime)
{
}

// ---------------------------------------------------------------------------------------------------------------
// Binary and blob fields

TBinaryField::TBinaryField(TComponent* owner) : TField(owner, ftBytes)
{
    TField::SetSize(16);
}

TBinaryField::TBinaryField(TComponent* owner, TFieldType dataType) : TField(owner, dataType)
{
    TField::SetSize(16);
}

AnsiString TBinaryField::AsString() const
{
    return AnsiString(RawBytes());
}

// Bytes past Size are cut off without an error, and a Size of 0 means no limit. Zero bytes inside
// the value are kept, since the length comes from the string and not from a terminator.
void TBinaryField::SetAsString(const AnsiString& value)
{
    if (Size() > 0 && value.size() > static_cast<size_t>(Size()))
        WriteBytes(std::string_view(value).substr(0, static_cast<size_t>(Size())));
    else
        WriteBytes(value);
}

Variant TBinaryField::AsVariant() const
{
    if (IsNull())
        return Null();
    const std::string_view bytes = RawBytes();
    return Variant::FromBytes(bytes.data(), bytes.size());
}

void TBinaryField::SetAsVariant(const Variant& value)
{
    if (value.IsNull() || value.IsEmpty()) {
        Clear();
        return;
    }
    // A byte array goes through SetAsString so that the cut to Size applies to it as well.
    // TBlobField has no such limit and writes its bytes directly.
    if (value.IsArray()) {
        const auto bytes = value.Bytes();
        SetAsString(AnsiString(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return;
    }
    SetAsString(value.AsString());
}

// Both the edit and the display text are only the kind of the field, such as "(Bytes)". The bytes
// themselves are reached through AsString or AsVariant.
void TBinaryField::GetText(AnsiString& text, bool) const
{
    text = DescOf(this, DataType() == ftVarBytes ? "VarBytes" : "Bytes");
}

TBytesField::TBytesField(TComponent* owner) : TBinaryField(owner, ftBytes)
{
}

TVarBytesField::TVarBytesField(TComponent* owner) : TBinaryField(owner, ftVarBytes)
{
}

TBlobField::TBlobField(TComponent* owner) : TField(owner, ftBlob)
{
}

TBlobField::TBlobField(TComponent* owner, TFieldType dataType) : TField(owner, dataType)
{
}

AnsiString TBlobField::AsString() const
{
    return AnsiString(RawBytes());
}

void TBlobField::SetAsString(const AnsiString& value)
{
    WriteBytes(value);
}

Integer TBlobField::BlobSize() const
{
    return static_cast<Integer>(RawBytes().size());
}

Variant TBlobField::AsVariant() const
{
    if (IsNull())
        return Null();
    // Memos hold text and come back as a string; other blobs come back as an array of bytes, so
    // that no code takes their content for text.
    if (DataType() == ftMemo || DataType() == ftFmtMemo)
        return Variant(AsString());
    const std::string_view bytes = RawBytes();
    return Variant::FromBytes(bytes.data(), bytes.size());
}

void TBlobField::SetAsVariant(const Variant& value)
{
    if (value.IsNull() || value.IsEmpty()) {
        Clear();
        return;
    }
    if (value.IsArray()) {
        const auto bytes = value.Bytes();
        WriteBytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        return;
    }
    WriteBytes(value.AsString());
}

// Loads the whole stream whatever its current position, as it is rewound first. An empty stream
// stores an empty value and does not call Clear.
void TBlobField::LoadFromStream(TStream* stream)
{
    AnsiString bytes;
    stream->SetPosition(0);
    const Int64 size = stream->Size();
    bytes.resize(static_cast<size_t>(size));
    if (size > 0)
        stream->ReadBuffer(bytes.data(), static_cast<Integer>(size));
    WriteBytes(bytes);
}

// Writes at the stream's current position and does not rewind, so several values can be written
// one after another. A null or empty blob writes nothing.
void TBlobField::SaveToStream(TStream* stream) const
{
    const std::string_view bytes = RawBytes();
    if (!bytes.empty())
        stream->WriteBuffer(bytes.data(), static_cast<Integer>(bytes.size()));
}

void TBlobField::LoadFromFile(const AnsiString& fileName)
{
    // Others may read the file meanwhile but not write to it, so its size cannot change between
    // asking for it and reading the bytes.
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&stream);
}

void TBlobField::SaveToFile(const AnsiString& fileName) const
{
    // The file is created or emptied before anything is written, so a null blob leaves an empty
    // file and not the old content.
    TFileStream stream(fileName, fmCreate);
    SaveToStream(&stream);
}

void TBlobField::GetText(AnsiString& text, bool) const
{
    text = DescOf(this, DataType() == ftGraphic ? "Graphic" : "Blob");
}

TMemoField::TMemoField(TComponent* owner) : TBlobField(owner, ftMemo)
{
}

void TMemoField::GetText(AnsiString& text, bool displayText) const
{
    // Edited as its text; shown as its kind, as the class library's grids show memos.
    if (!displayText)
        text = AsString();
    else
        text = DescOf(this, "Memo");
}

TGraphicField::TGraphicField(TComponent* owner) : TBlobField(owner, ftGraphic)
{
}

// ---------------------------------------------------------------------------------------------------------------
// TVariantField: a tag byte and the value's bytes.

namespace {

// The tag tells DecodeVariant how to read what follows, so the two functions have to change
// together, and tags already stored must keep their meaning. The numbers are copied in the
// machine's own byte order: an integer 5 takes 9 bytes, the tag and eight of the value.
AnsiString EncodeVariant(const Variant& value)
{
    AnsiString bytes;
    const auto put = [&](char tag, const void* data, size_t size) {
        bytes.push_back(tag);
        bytes.append(static_cast<const char*>(data), size);
    };
    switch (value.Type()) {
    case varSmallint:
    case varInteger:
    case varByte:
    case varInt64: {
        // All integer types are widened to 64 bits under one tag, so the original width is not
        // kept: a Smallint comes back as a 64-bit integer.
        const Int64 v = value.AsInt64();
        put('i', &v, sizeof v);
        break;
    }
    case varSingle:
    case varDouble: {
        const double v = value.AsDouble();
        put('d', &v, sizeof v);
        break;
    }
    case varCurrency: {
        // Stored as its scaled integer and not as a double, so all four decimals come back
        // exactly.
        const Int64 v = value.AsCurrency().Scaled();
        put('c', &v, sizeof v);
        break;
    }
    case varDate: {
        const double v = value.AsDate();
        put('t', &v, sizeof v);
        break;
    }
    case varBoolean: {
        const char v = value.AsBoolean() ? 1 : 0;
        put('b', &v, 1);
        break;
    }
    case varOleStr: {
        const WideString w = value.AsWideString();
        put('w', w.data(), w.size() * 2);
        break;
    }
    case varString: {
        const AnsiString s = value.AsString();
        put('s', s.data(), s.size());
        break;
    }
    default:
        // Raised while the bytes are still being built, so TVariantField has written nothing and
        // the field keeps its value.
        throw EVariantError("A variant field holds numbers, dates, Booleans and texts only");
    }
    return bytes;
}

Variant DecodeVariant(std::string_view bytes)
{
    if (bytes.empty())
        return Variant();
    const char tag = bytes[0];
    const std::string_view data = bytes.substr(1);
    // Copies by memcpy because the value starts one byte after the tag and is not aligned. If
    // there are fewer bytes than the type needs, the value stays at the 0 it was set to.
    const auto read8 = [&](auto& value) {
        if (data.size() >= sizeof value)
            std::memcpy(&value, data.data(), sizeof value);
    };
    switch (tag) {
    case 'i': {
        Int64 v = 0;
        read8(v);
        return Variant(static_cast<long long>(v));
    }
    case 'd': {
        double v = 0;
        read8(v);
        return Variant(v);
    }
    case 'c': {
        Int64 v = 0;
        read8(v);
        return Variant(Currency::FromScaled(v));
    }
    case 't': {
        double v = 0;
        read8(v);
        return Variant::FromDate(v);
    }
    case 'b':
        return Variant(!data.empty() && data[0] != 0);
    case 'w': {
        WideString w(data.size() / 2, u'\0');
        if (!w.empty())
            std::memcpy(w.data(), data.data(), w.size() * 2);
        return Variant(w);
    }
    // The string tag "s" has no case of its own and is read here, as is any tag not listed above.
    default:
        return Variant(AnsiString(data));
    }
}

} // namespace

TVariantField::TVariantField(TComponent* owner) : TField(owner, ftVariant)
{
}

// Null has to be told apart before decoding, since DecodeVariant turns an empty value into an
// empty variant, which is not the same as Null.
Variant TVariantField::AsVariant() const
{
    if (IsNull())
        return Null();
    return DecodeVariant(RawBytes());
}

void TVariantField::SetAsVariant(const Variant& value)
{
    if (value.IsNull() || value.IsEmpty())
        Clear();
    else
        WriteBytes(EncodeVariant(value));
}

AnsiString TVariantField::AsString() const
{
    return VarToStr(AsVariant());
}

// An empty text is a value here: it is stored as the tag alone and reads back as an empty string.
// Only a null or empty variant clears the field.
void TVariantField::SetAsString(const AnsiString& value)
{
    SetAsVariant(Variant(value));
}

double TVariantField::AsFloat() const
{
    return AsVariant().AsDouble();
}

void TVariantField::SetAsFloat(double value)
{
    SetAsVariant(Variant(value));
}

// The typed getters decode the value and leave the conversion to Variant, so the result depends on
// what type was last stored and not on the column.
Integer TVariantField::AsInteger() const
{
    return AsVariant().AsInteger();
}

void TVariantField::SetAsInteger(Integer value)
{
    SetAsVariant(Variant(value));
}

bool TVariantField::AsBoolean() const
{
    return AsVariant().AsBoolean();
}

void TVariantField::SetAsBoolean(bool value)
{
    SetAsVariant(Variant(value));
}

TDateTime TVariantField::AsDateTime() const
{
    return AsVariant().AsDate();
}

void TVariantField::SetAsDateTime(TDateTime value)
{
    SetAsVariant(Variant::FromDate(value));
}

// ---------------------------------------------------------------------------------------------------------------
// Object fields

TObjectField::TObjectField(TComponent* owner) : TObjectField(owner, ftADT)
{
}

TObjectField::TObjectField(TComponent* owner, TFieldType dataType)
    : TField(owner, dataType), m_fields(std::make_unique<TFields>(nullptr))
{
}

TObjectField::~TObjectField() = default;

Integer TObjectField::FieldCount() const
{
    return m_fields->Count();
}

// Matches GetRaw, which reads nested values as null: the content is in the child fields, not in a
// value of this one.
Variant TObjectField::AsVariant() const
{
    return Null();
}

AnsiString TObjectField::AsString() const
{
    return DataType() == ftArray ? "(Array)" : "(ADT)";
}

TADTField::TADTField(TComponent* owner) : TObjectField(owner, ftADT)
{
}

TArrayField::TArrayField(TComponent* owner) : TObjectField(owner, ftArray)
{
}

TDataSetField::TDataSetField(TComponent* owner) : TObjectField(owner, ftDataSet)
{
}

// The nested dataset is not freed here, only told to let go, so that it does not go on using a
// field that no longer exists.
TDataSetField::~TDataSetField()
{
    if (m_nestedDataSet)
        m_nestedDataSet->DetachFromDataSetField();
}

AnsiString TDataSetField::AsString() const
{
    return "(DataSet)";
}

TReferenceField::TReferenceField(TComponent* owner) : TDataSetField(owner)
{
    // The base constructor has set the dataset type, so this has to come after it.
    SetDataType(ftReference);
}

TAggregateField::TAggregateField(TComponent* owner) : TField(owner, ftUnknown)
{
    // This kind also makes CanModify false, as an aggregate is calculated from records and not
    // entered.
    SetFieldKind(fkAggregate);
}
