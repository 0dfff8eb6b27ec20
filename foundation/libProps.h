// Components handled generically: published properties read and written by name (and by nested path, as the
// language packages name them), the event handlers of datasets and data sources switched off around bulk
// changes and put back afterwards, and a few helpers over forms, grids, fields, list boxes and page controls.
// A missing property is never an error here: it is skipped, or read as empty, 0 or nil.
#pragma once

#include "platform/data/DB.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/TypInfo.h"

#include <vector>

class TCustomListBox;
class TPageControl;
class TWinControl;

// ---- Property access by name (names match without regard to case) -------------------------------------------------

TMethod GetMethodPropByName(const TObject* Instance, const AnsiString& Name);
void SetMethodPropByName(TObject* Instance, const AnsiString& Name, const TMethod& Method);
AnsiString GetStrPropByName(const TObject* Instance, const AnsiString& Name);
void SetStrPropByName(TObject* Instance, const AnsiString& Name, const AnsiString& Value);
// Ordinal, enumeration, set and object properties; an object travels as its address.
Int64 GetOrdPropByName(const TObject* Instance, const AnsiString& Name);
void SetOrdPropByName(TObject* Instance, const AnsiString& Name, Int64 Value);
bool HasProperty(const TObject* Instance, const AnsiString& Name);
// tkUnknown (0) when the property is absent.
TTypeKind GetComponentPropKind(const TObject* Instance, const AnsiString& Name);
// The object held by a property of class type; nil for any other or a missing property.
TObject* GetObjectPropByName(const TObject* Instance, const AnsiString& Name);

// The same operations under the names the host link and the form base use.
inline AnsiString GetComponentStrProp(const TObject* Instance, const AnsiString& Name)
{
    return GetStrPropByName(Instance, Name);
}
inline Int64 GetComponentOrdProp(const TObject* Instance, const AnsiString& Name)
{
    return GetOrdPropByName(Instance, Name);
}
inline void SetComponentStrProp(TObject* Instance, const AnsiString& Name, const AnsiString& Value)
{
    SetStrPropByName(Instance, Name, Value);
}
inline void SetComponentOrdProp(TObject* Instance, const AnsiString& Name, Int64 Value)
{
    SetOrdPropByName(Instance, Name, Value);
}
inline bool ComponentHasProp(const TObject* Instance, const AnsiString& Name) { return HasProperty(Instance, Name); }

// "Font.Color" descends through object properties and sets the last one: colour and other identifiers
// ("clRed") become their integers, enumeration and set texts are trimmed. A missing last property is skipped;
// a missing or empty object on the way, or a value the property cannot take, raises.
void SetPropertyByPath(TObject* Instance, const AnsiString& Path, const Variant& Value);
// The same, answering false instead of raising.
bool TrySetPropertyByPath(TObject* Instance, const AnsiString& Path, const Variant& Value) noexcept;

// ---- Event save and restore ----------------------------------------------------------------------------------------

struct TDataSetEvents {
    TDataSetNotifyEvent AfterEdit, AfterInsert, AfterOpen, AfterPost, BeforeEdit, BeforeInsert, BeforeOpen,
        BeforePost, BeforeScroll, AfterScroll;
};

// The ten handlers of the source's dataset, then the source's own two.
struct TDataSourceEvents {
    TDataSetEvents DataSet;
    TDataChangeEvent OnDataChange;
    TNotifyEvent OnStateChange;
};

// One requested event: its name (empty when it was not saved) and the handler it had.
struct TSavedEvent {
    AnsiString Name;
    TMethod Method;
};
using TSavedEvents = std::vector<TSavedEvent>;

void DisableDataSetEvents(TDataSet* DataSet, TDataSetEvents& Saved);
void RestoreDataSetEvents(TDataSet* DataSet, const TDataSetEvents& Saved);
// A source without a dataset saves and clears only its own handlers.
void DisableDataSourceEvents(TDataSource* DataSource, TDataSourceEvents& Saved);
void RestoreDataSourceEvents(TDataSource* DataSource, const TDataSourceEvents& Saved);
// Saved gets one entry per name, in order; only names the object publishes as events are saved and cleared.
void DisableEventsByName(TObject* DataSet, const std::vector<AnsiString>& EventNames, TSavedEvents& Saved);
void RestoreEventsByName(TObject* DataSet, const TSavedEvents& Saved);

// A data source's and its dataset's events detached for a scope, restored also when the scope raises.
class TDataSourceEventsOff {
public:
    explicit TDataSourceEventsOff(TDataSource* Source) : m_source(Source) { DisableDataSourceEvents(Source, m_saved); }
    ~TDataSourceEventsOff() { RestoreDataSourceEvents(m_source, m_saved); }
    TDataSourceEventsOff(const TDataSourceEventsOff&) = delete;
    TDataSourceEventsOff& operator=(const TDataSourceEventsOff&) = delete;

private:
    TDataSource* m_source;
    TDataSourceEvents m_saved;
};

// A dataset's controls disabled for a scope, enabled again also when the scope raises.
class TDataSetControlsOff {
public:
    explicit TDataSetControlsOff(TDataSet* DataSet) : m_dataSet(DataSet) { m_dataSet->DisableControls(); }
    ~TDataSetControlsOff() { m_dataSet->EnableControls(); }
    TDataSetControlsOff(const TDataSetControlsOff&) = delete;
    TDataSetControlsOff& operator=(const TDataSetControlsOff&) = delete;

private:
    TDataSet* m_dataSet;
};

// ---- Component helpers ---------------------------------------------------------------------------------------------

// Where a control made in code stands on its parent.
struct TControlPlace {
    Integer Left, Top, Width, Height;
};

// A control of class T owned by Owner, named Name, put on Parent at Place.
template <class T>
T* NewPlacedControl(TWinControl* Parent, TComponent* Owner, const char* Name, const TControlPlace& Place)
{
    T* control = T::Create(Owner);
    control->SetName(Name);
    control->SetParent(Parent);
    control->SetBounds(Place.Left, Place.Top, Place.Width, Place.Height);
    return control;
}

// Writes Text with the read-only flag lifted; numbers through their edit text when UseEditText; a text longer
// than a string field is cut so that no half double-byte character is stored. False only for a nil field.
bool SetFieldText(TField* Field, const AnsiString& Text, bool UseEditText);
// Spreads the spare width of a grid library's data grid (TwwDBGrid, indicator first) over its field columns, or
// widens its parent to show them all; other grids and grids without an open dataset are left alone.
void FitGridColumns(TComponent* Grid);
// Adds the selected items of Source that Dest lacks (compared without regard to case), in order.
void CopySelectedItems(TCustomListBox* Source, TCustomListBox* Dest);
// Assigned, active, browsing and not empty; a failing active test counts as not active.
bool IsDataSetBrowsing(TDataSet* DataSet);
AnsiString GetComponentName(const TComponent* Component);
// Per page the last control in tab order, pages "TbsUDF" and "TbsBrowse" at the end left out: their names go to
// List and the last of them to Last.
void GetPagesLastControls(TPageControl* PageControl, TStrings* List, TComponent*& Last);
// Colours every component of Form bound ("DataField") to one of the Sep-separated fields; data-aware combo
// boxes, radio groups and check boxes keep their colour unless it is the required-field colour RGB(0, 200, 200).
void SetFieldControlsColor(TComponent* Form, const AnsiString& FieldNames, const AnsiString& Sep, TColor Color);
void SetFieldControlsEnabled(TComponent* Form, const AnsiString& FieldNames, const AnsiString& Sep, bool Enabled);
