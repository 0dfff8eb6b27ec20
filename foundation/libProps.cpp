#include "foundation/libProps.h"

#include "foundation/libStrs.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Windows.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Grids.h"
#include "platform/ui/StdCtrls.h"
#include "platform/ui/WinUser.h"

#include <algorithm>
#include <array>
#include <map>

namespace {

// The published property of that name, looked up afresh each time; nullptr for a nil object or empty name.
PPropInfo FindProp(const TObject* instance, const AnsiString& name)
{
    if (!instance || name.empty())
        return nullptr;
    return GetPropInfo(instance->ClassType(), name);
}

bool IsOrdKind(TTypeKind kind)
{
    switch (kind) {
    case tkInteger:
    case tkChar:
    case tkEnumeration:
    case tkSet:
    case tkClass:
    case tkWChar:
    case tkInt64:
        return true;
    default:
        return false;
    }
}

bool IsStrKind(TTypeKind kind) { return kind == tkString || kind == tkLString || kind == tkWString; }

// True when the object's class, or one of its ancestors, bears one of the names.
bool InheritsFromAny(const TObject* object, std::initializer_list<const char*> names)
{
    for (TClass cls = object ? object->ClassType() : nullptr; cls; cls = cls->ClassParent())
        for (const char* name : names)
            if (cls->ClassNameIs(name))
                return true;
    return false;
}

// The dataset events in the order of TDataSetEvents, by member.
using TDataSetEventMember = TDataSetNotifyEvent TDataSet::*;
using TSavedEventMember = TDataSetNotifyEvent TDataSetEvents::*;
constexpr std::array<std::pair<TDataSetEventMember, TSavedEventMember>, 10> DataSetEventMembers{{
    {&TDataSet::AfterEdit, &TDataSetEvents::AfterEdit},
    {&TDataSet::AfterInsert, &TDataSetEvents::AfterInsert},
    {&TDataSet::AfterOpen, &TDataSetEvents::AfterOpen},
    {&TDataSet::AfterPost, &TDataSetEvents::AfterPost},
    {&TDataSet::BeforeEdit, &TDataSetEvents::BeforeEdit},
    {&TDataSet::BeforeInsert, &TDataSetEvents::BeforeInsert},
    {&TDataSet::BeforeOpen, &TDataSetEvents::BeforeOpen},
    {&TDataSet::BeforePost, &TDataSetEvents::BeforePost},
    {&TDataSet::BeforeScroll, &TDataSetEvents::BeforeScroll},
    {&TDataSet::AfterScroll, &TDataSetEvents::AfterScroll},
}};

} // namespace

// ---- Property access by name ---------------------------------------------------------------------------------------

TMethod GetMethodPropByName(const TObject* Instance, const AnsiString& Name)
{
    const PPropInfo info = FindProp(Instance, Name);
    if (!info || info->Kind() != tkMethod || !info->IsReadable())
        return {};
    return info->GetMethod(Instance);
}

void SetMethodPropByName(TObject* Instance, const AnsiString& Name, const TMethod& Method)
{
    const PPropInfo info = FindProp(Instance, Name);
    if (!info || info->Kind() != tkMethod || !info->IsWritable())
        return;
    info->SetMethod(Instance, Method);
}

AnsiString GetStrPropByName(const TObject* Instance, const AnsiString& Name)
{
    const PPropInfo info = FindProp(Instance, Name);
    if (!info || !IsStrKind(info->Kind()) || !info->IsReadable())
        return {};
    return info->GetStr(Instance);
}

void SetStrPropByName(TObject* Instance, const AnsiString& Name, const AnsiString& Value)
{
    const PPropInfo info = FindProp(Instance, Name);
    if (!info || !IsStrKind(info->Kind()) || !info->IsWritable())
        return;
    info->SetStr(Instance, Value);
}

Int64 GetOrdPropByName(const TObject* Instance, const AnsiString& Name)
{
    const PPropInfo info = FindProp(Instance, Name);
    if (!info || !IsOrdKind(info->Kind()) || !info->IsReadable())
        return 0;
    return info->GetOrd(Instance);
}

void SetOrdPropByName(TObject* Instance, const AnsiString& Name, Int64 Value)
{
    const PPropInfo info = FindProp(Instance, Name);
    if (!info || !IsOrdKind(info->Kind()) || !info->IsWritable())
        return;
    info->SetOrd(Instance, Value);
}

bool HasProperty(const TObject* Instance, const AnsiString& Name) { return FindProp(Instance, Name) != nullptr; }

TTypeKind GetComponentPropKind(const TObject* Instance, const AnsiString& Name)
{
    const PPropInfo info = FindProp(Instance, Name);
    return info ? info->Kind() : tkUnknown;
}

TObject* GetObjectPropByName(const TObject* Instance, const AnsiString& Name)
{
    const PPropInfo info = FindProp(Instance, Name);
    if (!info || info->Kind() != tkClass || !info->IsReadable())
        return nullptr;
    return info->GetObject(Instance);
}

// ---- Nested properties ---------------------------------------------------------------------------------------------

void SetPropertyByPath(TObject* Instance, const AnsiString& Path, const Variant& Value)
{
    if (!Instance || Path.empty())
        return;
    const auto dot = Path.find('.');
    if (dot != AnsiString::npos) {
        const AnsiString head = Path.substr(0, dot);
        const PPropInfo info = FindProp(Instance, head);
        if (!info || info->Kind() != tkClass)
            throw EPropertyError("Property " + head + " does not exist");
        TObject* inner = info->GetObject(Instance);
        if (!inner)
            throw EPropertyError("Property " + head + " holds no object");
        SetPropertyByPath(inner, Path.substr(dot + 1), Value);
        return;
    }
    const PPropInfo info = FindProp(Instance, Path);
    if (!info)
        return;
    const PTypeInfo type = info->PropType();
    if (type->Kind == tkInteger) {
        if (const TIdentToInt identToInt = FindIdentToInt(type)) {
            Integer value = 0;
            if (identToInt(VarToStr(Value), value)) {
                info->SetOrd(Instance, value);
                return;
            }
        }
    } else if ((type->Kind == tkEnumeration || type->Kind == tkSet) && !VarIsOrdinal(Value)) {
        SetPropValue(Instance, info->Name(), Variant(Trim(VarToStr(Value))));
        return;
    }
    SetPropValue(Instance, info->Name(), Value);
}

bool TrySetPropertyByPath(TObject* Instance, const AnsiString& Path, const Variant& Value) noexcept
{
    try {
        SetPropertyByPath(Instance, Path, Value);
        return true;
    } catch (...) {
        return false;
    }
}

// ---- Event save and restore ----------------------------------------------------------------------------------------

void DisableDataSetEvents(TDataSet* DataSet, TDataSetEvents& Saved)
{
    if (!DataSet)
        return;
    for (const auto& [live, saved] : DataSetEventMembers) {
        Saved.*saved = DataSet->*live;
        DataSet->*live = nullptr;
    }
}

void RestoreDataSetEvents(TDataSet* DataSet, const TDataSetEvents& Saved)
{
    if (!DataSet)
        return;
    for (const auto& [live, saved] : DataSetEventMembers)
        DataSet->*live = Saved.*saved;
}

void DisableDataSourceEvents(TDataSource* DataSource, TDataSourceEvents& Saved)
{
    if (!DataSource)
        return;
    DisableDataSetEvents(DataSource->DataSet(), Saved.DataSet);
    Saved.OnDataChange = DataSource->OnDataChange;
    Saved.OnStateChange = DataSource->OnStateChange;
    DataSource->OnDataChange = nullptr;
    DataSource->OnStateChange = nullptr;
}

void RestoreDataSourceEvents(TDataSource* DataSource, const TDataSourceEvents& Saved)
{
    if (!DataSource)
        return;
    RestoreDataSetEvents(DataSource->DataSet(), Saved.DataSet);
    DataSource->OnDataChange = Saved.OnDataChange;
    DataSource->OnStateChange = Saved.OnStateChange;
}

void DisableEventsByName(TObject* DataSet, const std::vector<AnsiString>& EventNames, TSavedEvents& Saved)
{
    Saved.assign(EventNames.size(), TSavedEvent{});
    for (std::size_t i = 0; i < EventNames.size(); ++i) {
        const PPropInfo info = FindProp(DataSet, EventNames[i]);
        if (!info || info->Kind() != tkMethod || !info->IsReadable() || !info->IsWritable())
            continue;
        Saved[i].Name = EventNames[i];
        Saved[i].Method = info->GetMethod(DataSet);
        info->SetMethod(DataSet, TMethod{});
    }
}

void RestoreEventsByName(TObject* DataSet, const TSavedEvents& Saved)
{
    for (const TSavedEvent& entry : Saved)
        SetMethodPropByName(DataSet, entry.Name, entry.Method);
}

// ---- Component helpers ---------------------------------------------------------------------------------------------

namespace {

// Lifts a field's read-only flag for as long as it lives.
class TReadOnlyLift {
public:
    explicit TReadOnlyLift(TField* field) : m_field(field), m_readOnly(field->ReadOnly())
    {
        if (m_readOnly)
            m_field->SetReadOnly(false);
    }
    ~TReadOnlyLift()
    {
        if (m_readOnly)
            m_field->SetReadOnly(true);
    }
    TReadOnlyLift(const TReadOnlyLift&) = delete;
    TReadOnlyLift& operator=(const TReadOnlyLift&) = delete;

private:
    TField* m_field;
    bool m_readOnly;
};

bool IsNumberField(const TField* field)
{
    const TFieldType type = field->DataType();
    return type == ftSmallint || type == ftInteger || type == ftFloat;
}

} // namespace

bool SetFieldText(TField* Field, const AnsiString& Text, bool UseEditText)
{
    if (!Field)
        return false;
    TReadOnlyLift lift(Field);
    if (UseEditText && IsNumberField(Field)) {
        Field->SetText(Text);
        return true;
    }
    AnsiString text = Text;
    const Integer size = Field->Size();
    // The class library would keep the lead byte of a character cut in two; keep whole characters instead. The
    // byte at the cut is judged from the text's start: a trail byte there may look like a lead byte.
    if (!Field->IsBlob() && size > 0 && static_cast<Integer>(text.size()) > size &&
        StrByteType(text, static_cast<Cardinal>(size - 1)) == mbLeadByte)
        text.resize(size - 1);
    Field->SetAsString(text);
    return true;
}

void FitGridColumns(TComponent* Grid)
{
    auto* grid = dynamic_cast<TCustomGrid*>(Grid);
    if (!grid || !InheritsFromAny(grid, {"TwwDBGrid"}))
        return;
    auto* source = dynamic_cast<TDataSource*>(GetObjectPropByName(grid, "DataSource"));
    TDataSet* dataSet = source ? source->DataSet() : nullptr;
    // Column 0 is the indicator; the field columns follow it.
    const Integer fieldColumns = grid->ColCount() - 1;
    if (!dataSet || !dataSet->Active() || fieldColumns < 1)
        return;
    const bool enabled = grid->Enabled();
    grid->SetEnabled(false);
    try {
        Integer width = 0;
        for (Integer col = 0; col <= fieldColumns; ++col)
            width += grid->ColWidths(col) + 1;
        width += GetSystemMetrics(SM_CYHSCROLL) + 2;
        if (width < grid->ClientWidth()) {
            const Integer spare = (grid->ClientWidth() - width) / fieldColumns;
            for (Integer col = 1; col <= fieldColumns; ++col)
                grid->SetColWidths(col, grid->ColWidths(col) + spare);
        } else if (grid->Parent()) {
            grid->Parent()->SetClientWidth(width);
        }
    } catch (...) {
        grid->SetEnabled(enabled);
        throw;
    }
    grid->SetEnabled(enabled);
}

void CopySelectedItems(TCustomListBox* Source, TCustomListBox* Dest)
{
    if (!Source || !Dest)
        return;
    TStrings* from = Source->Items();
    TStrings* to = Dest->Items();
    for (Integer i = 0; i < from->Count(); ++i) {
        if (!Source->Selected(i))
            continue;
        const AnsiString item = from->Strings(i);
        if (to->IndexOf(item) < 0)
            to->Add(item);
    }
}

bool IsDataSetBrowsing(TDataSet* DataSet)
{
    if (!DataSet)
        return false;
    try {
        if (!DataSet->Active())
            return false;
    } catch (...) {
        return false;
    }
    return DataSet->State() == dsBrowse && !(DataSet->Bof() && DataSet->Eof());
}

AnsiString GetComponentName(const TComponent* Component) { return Component ? Component->Name() : AnsiString(); }

void GetPagesLastControls(TPageControl* PageControl, TStrings* List, TComponent*& Last)
{
    if (!PageControl || !List)
        return;
    TComponent* owner = PageControl->Owner();
    // The winner of each page: the highest tab order, the first one met on equal order.
    std::map<const TTabSheet*, TWinControl*> winners;
    for (Integer i = 0; owner && i < owner->ComponentCount(); ++i) {
        auto* control = dynamic_cast<TWinControl*>(owner->Components(i));
        if (!control || !control->Visible() || !control->Enabled())
            continue;
        auto* sheet = dynamic_cast<TTabSheet*>(control->Parent());
        if (!sheet || sheet->PageControl() != PageControl)
            continue;
        TWinControl*& winner = winners[sheet];
        if (!winner || control->TabOrder() > winner->TabOrder())
            winner = control;
    }
    Integer pages = PageControl->PageCount();
    if (pages > 0 && SameText(PageControl->Pages(pages - 1)->Name(), "TbsBrowse"))
        --pages;
    if (pages > 0 && SameText(PageControl->Pages(pages - 1)->Name(), "TbsUDF"))
        --pages;
    pages = std::min<Integer>(pages, 16);
    for (Integer i = 0; i < pages; ++i) {
        const auto found = winners.find(PageControl->Pages(i));
        if (found == winners.end())
            continue;
        List->Add(found->second->Name());
        Last = found->second;
    }
}

namespace {

// Every component of Form bound to the field.
template <class F>
void ForEachFieldControl(TComponent* form, const AnsiString& fieldName, F&& action)
{
    for (Integer i = 0; i < form->ComponentCount(); ++i) {
        TComponent* component = form->Components(i);
        if (SameText(GetStrPropByName(component, "DataField"), fieldName))
            action(component);
    }
}

} // namespace

void SetFieldControlsColor(TComponent* Form, const AnsiString& FieldNames, const AnsiString& Sep, TColor Color)
{
    if (!Form)
        return;
    // Drop-down and choice controls show the required-field colour only; other colours would hide their state.
    const bool requiredColour = static_cast<Cardinal>(Color) == RGB(0, 200, 200);
    AnsiString rest = FieldNames;
    for (;;) {
        const AnsiString name = Trim(FetchToken(rest, Sep));
        if (name.empty())
            return;
        ForEachFieldControl(Form, name, [&](TComponent* control) {
            if (!requiredColour && InheritsFromAny(control, {"TwwDBCustomCombo", "TDBRadioGroup", "TFDbCheckBox"}))
                return;
            SetOrdPropByName(control, "Color", Color);
        });
    }
}

void SetFieldControlsEnabled(TComponent* Form, const AnsiString& FieldNames, const AnsiString& Sep, bool Enabled)
{
    if (!Form)
        return;
    AnsiString rest = FieldNames;
    while (!rest.empty()) {
        AnsiString name = Trim(FetchToken(rest, Sep));
        name = name.substr(0, name.find(' '));
        if (name.empty())
            continue;
        ForEachFieldControl(Form, name, [&](TComponent* control) { SetOrdPropByName(control, "Enabled", Enabled); });
    }
}
