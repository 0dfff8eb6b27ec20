/*
 * Translates texts between BIG5 and GB for single values and for whole forms, and shows message
 * boxes in a matching font. The constructor reads code pages and convert kinds from the shared
 * settings and makes a translator only if the interface needs one; without it texts pass unchanged
 * and ConvertForm does nothing. Texts end in TranslateString, where kind 1 is BIG5 to GB and kind
 * 2 the reverse. ConvertFormExcept fills the exclusion list and hands over to ConvertForm, which
 * walks the components, converts published properties by name and then adds what certain classes
 * need.
 */
#include "foundation/CodeConverter.h"

#include "controls/Aligrid.h"
#include "controls/SelectPnl.h"
#include "foundation/TarvenorINI.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/dbctrls/DBCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Grids.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"

namespace {

// A control character cannot occur in a component or property name, so it parts the fields of an
// exclusion line without escaping.
constexpr char kExclusionSeparator = '\x03';

bool IsStringKind(TTypeKind kind)
{
    return kind == tkString || kind == tkLString || kind == tkWString;
}

// The published string property of that name, or nullptr.
PPropInfo StringProp(const TObject* object, std::string_view name)
{
    PPropInfo info = GetPropInfo(object->ClassType(), name);
    return info && IsStringKind(info->Kind()) ? info : nullptr;
}

// Answers nullptr for a null object, a missing property, another declared type name or an object
// of another class, so callers test only the result.
template <class T>
T* ObjectPropOfType(const TObject* object, std::string_view name, std::string_view typeName)
{
    if (!TCodeConverter::HasPropOfType(object, name, typeName))
        return nullptr;
    return dynamic_cast<T*>(GetObjectProp(object, name));
}

// The first field of an exclusion line: the component's name.
AnsiString ExclusionName(const AnsiString& line)
{
    const auto end = line.find(kExclusionSeparator);
    return end == AnsiString::npos ? line : line.substr(0, end);
}

} // namespace

TCodeConverter::TCodeConverter(TComponent* owner)
    : TComponent(owner), m_exclusionList(TStringList::Create())
{
    // Must come first: the UIConvertKind it loads decides below whether the translator is made.
    LoadCodePages();
    // Only an interface in another code page needs the conversion library; a converter cannot be made
    // without it.
    if (UIConvertKind != 0)
        m_translator.reset(TTranslator::Create());
}

TCodeConverter::~TCodeConverter() = default;

void TCodeConverter::LoadCodePages()
{
    auto copy = [this](const auto& settings) {
        SysCodePage = settings.SysCodePage;
        UICodePage = settings.UICodePage;
        DBCodePage = settings.DBCodePage;
        UIConvertKind = settings.UIConvertKind;
        DBConvertKind = settings.DBConvertKind;
    };
    if (DesignType == dtServer)
        copy(*SharedServerSettings());
    else
        copy(*SharedClientSettings());
}

// ---- Values ----

AnsiString TCodeConverter::TranslateString(Byte Kind, const AnsiString& S) const
{
    if (!Converts(Kind) || (Kind != 1 && Kind != 2))
        return S;
    return Kind == 1 ? TranslateBIG5ToGB(S) : TranslateGBToBIG5(S);
}

// Unassigned and Null values come back untouched and arrays go element by element. Under kind 1 or
// 2 other values come back as text: a number 12 returns as the string "12".
Variant TCodeConverter::Translate(Byte Kind, const Variant& V) const
{
    if (!Converts(Kind) || V.IsEmpty() || V.IsNull())
        return V;
    if (V.IsArray())
        return TranslateArray(Kind, V);
    if (Kind != 1 && Kind != 2)
        return V;
    return Variant(TranslateString(Kind, V.AsString()));
}

// Handles one and two dimensions and returns an array of more dimensions unchanged. A
// one-dimensional array may hold further arrays, which are translated by recursion. Bounds are
// read from the array, so it need not start at 0.
Variant TCodeConverter::TranslateArray(Byte Kind, const Variant& V) const
{
    const Integer dims = VarArrayDimCount(V);
    if (dims == 0 || dims > 2)
        return V;
    Variant result = V;
    if (dims == 1) {
        for (Integer i = VarArrayLowBound(V, 1); i <= VarArrayHighBound(V, 1); ++i) {
            const Variant element = V.Get({i});
            if (element.IsArray())
                result.Put({i}, TranslateArray(Kind, element));
            else
                result.Put({i}, Variant(TranslateString(Kind, element.AsString())));
        }
        return result;
    }
    // Cells go through Translate here, so an unassigned or Null cell keeps its state instead of
    // turning into text.
    for (Integer i = VarArrayLowBound(V, 1); i <= VarArrayHighBound(V, 1); ++i) {
        for (Integer j = VarArrayLowBound(V, 2); j <= VarArrayHighBound(V, 2); ++j)
            result.Put({i, j}, Translate(Kind, V.Get({i, j})));
    }
    return result;
}

Variant TCodeConverter::ConvertToUI(const Variant& V) const
{
    return Translate(UIConvertKind, V);
}

// Runs the UI conversion backwards: where UIConvertKind 1 turned BIG5 into GB for display, this
// applies kind 2, and the reverse. If the translation raises, the value returns unconverted,
// whereas ConvertToUI lets the exception out.
Variant TCodeConverter::ConvertFromUI(const Variant& V) const
{
    try {
        if (UIConvertKind == 1)
            return Translate(2, V);
        if (UIConvertKind == 2)
            return Translate(1, V);
    } catch (const Exception&) {
    }
    return V;
}

Variant TCodeConverter::ConvertFromDB(const Variant& V) const
{
    return Translate(DBConvertKind, V);
}

// The same reversal for the database: DBConvertKind 2 turns GB into BIG5 on reading, so writing
// applies kind 1. A failed translation hands back the value as it came.
Variant TCodeConverter::ConvertToDB(const Variant& V) const
{
    try {
        if (DBConvertKind == 1)
            return Translate(2, V);
        if (DBConvertKind == 2)
            return Translate(1, V);
    } catch (const Exception&) {
    }
    return V;
}

AnsiString TCodeConverter::TranslateBIG5ToGB(const AnsiString& S) const
{
    if (S.empty() || !m_translator)
        return S;
    return m_translator->BIG5toGB(S);
}

AnsiString TCodeConverter::TranslateGBToBIG5(const AnsiString& S) const
{
    if (S.empty() || !m_translator)
        return S;
    return m_translator->GBtoBIG5(S);
}

// ---- Fonts and properties ----

void TCodeConverter::SetFontCharset(Byte Kind, TFont* Font)
{
    if (!Font)
        return;
    // Kinds 0, 1 and 4 get the GB charset, 2 and 3 the BIG5 one; the face name is the same for
    // both, so only the charset tells them apart. Other kinds leave the font alone.
    switch (Kind) {
    case 0:
    case 1:
    case 4:
        Font->SetName("SimSun");
        Font->SetCharset(GB2312_CHARSET);
        break;
    case 2:
    case 3:
        Font->SetName("SimSun");
        Font->SetCharset(CHINESEBIG5_CHARSET);
        break;
    default:
        break;
    }
}

// Compares the type name the property is declared with, ignoring case, not the class of the object
// it holds. A property declared under another type name does not match, even if its object would.
bool TCodeConverter::HasPropOfType(const TObject* Component, std::string_view Name, std::string_view TypeName)
{
    if (!Component)
        return false;
    PPropInfo info = GetPropInfo(Component->ClassType(), Name);
    return info && info->Kind() == tkClass && SameText(info->PropType()->Name, AnsiString(TypeName));
}

void TCodeConverter::ConvertStringProp(TComponent* Component, std::string_view Name, Byte Kind) const
{
    if (!Component || !Converts(Kind) || !StringProp(Component, Name))
        return;
    const AnsiString text = GetStrProp(Component, Name);
    if (!text.empty())
        SetStrProp(Component, Name, Translate(Kind, text).AsString());
}

void TCodeConverter::ConvertStringsProp(TComponent* Component, std::string_view Name, Byte Kind) const
{
    if (!Component || !Converts(Kind))
        return;
    auto* strings = dynamic_cast<TStrings*>(GetPropInfo(Component->ClassType(), Name) ? GetObjectProp(Component, Name)
                                                                                        : nullptr);
    if (!strings || strings->Count() == 0)
        return;
    // Replacing the whole text of Items can lose the selection, so the index is read before and
    // written back after. It points at the same entry as long as translation keeps the number and
    // order of lines.
    const bool keepsIndex = Name == "Items" && IsPublishedProp(Component, "ItemIndex");
    const Int64 index = keepsIndex ? GetOrdProp(Component, "ItemIndex") : -1;
    strings->SetText(Translate(Kind, strings->Text()).AsString());
    if (keepsIndex)
        SetOrdProp(Component, "ItemIndex", index);
}

void TCodeConverter::ConvertCaption(TComponent* Component, Byte Kind) const
{
    ConvertStringProp(Component, "Caption", Kind);
}

void TCodeConverter::ConvertHint(TComponent* Component, Byte Kind) const
{
    ConvertStringProp(Component, "Hint", Kind);
    ConvertStringProp(Component, "ButtonHint", Kind);
}

void TCodeConverter::ConvertFont(TComponent* Component, Byte Kind) const
{
    SetFontCharset(Kind, ObjectPropOfType<TFont>(Component, "Font", "TFont"));
}

void TCodeConverter::ConvertTitleFont(TComponent* Component, Byte Kind) const
{
    SetFontCharset(Kind, ObjectPropOfType<TFont>(Component, "TitleFont", "TFont"));
}

void TCodeConverter::ConvertItems(TComponent* Component, Byte Kind) const
{
    ConvertStringsProp(Component, "Items", Kind);
}

void TCodeConverter::ConvertLines(TComponent* Component, Byte Kind) const
{
    ConvertStringsProp(Component, "Lines", Kind);
}

void TCodeConverter::ConvertText(TComponent* Component, Byte Kind) const
{
    ConvertStringProp(Component, "Text", Kind);
}

// Moves standard lists to owner-drawn styles: csDropDown to csOwnerDrawVariable, csDropDownList to
// csOwnerDrawFixed, lbStandard to lbOwnerDrawFixed. Other styles stay, so a second call changes
// nothing more. The kind matters only in that 0 switches this off.
void TCodeConverter::ConvertStyle(TComponent* Component, Byte Kind) const
{
    if (!Component || Kind == 0)
        return;
    PPropInfo style = GetPropInfo(Component->ClassType(), "Style");
    if (!style || style->Kind() != tkEnumeration)
        return;
    const AnsiString typeName = style->PropType()->Name;
    const AnsiString current = GetEnumProp(Component, "Style");
    if (SameText(typeName, "TComboBoxStyle")) {
        const bool hasIndex = IsPublishedProp(Component, "ItemIndex");
        const Int64 index = hasIndex ? GetOrdProp(Component, "ItemIndex") : -1;
        if (SameText(current, "csDropDown"))
            SetEnumProp(Component, "Style", "csOwnerDrawVariable");
        else if (SameText(current, "csDropDownList"))
            SetEnumProp(Component, "Style", "csOwnerDrawFixed");
        // A style change may reset the selection; the saved index is written back only if there
        // was one and it no longer holds.
        if (hasIndex && index >= 0 && GetOrdProp(Component, "ItemIndex") != index)
            SetOrdProp(Component, "ItemIndex", index);
    } else if (SameText(typeName, "TListBoxStyle") && SameText(current, "lbStandard")) {
        SetEnumProp(Component, "Style", "lbOwnerDrawFixed");
    }
}

void TCodeConverter::ConvertPanels(TComponent* Component, Byte Kind) const
{
    auto* panels = ObjectPropOfType<TCollection>(Component, "Panels", "TStatusPanels");
    if (!panels || !Converts(Kind))
        return;
    for (Integer i = 0; i < panels->Count(); ++i) {
        TCollectionItem* panel = panels->Items(i);
        if (StringProp(panel, "Text"))
            SetStrProp(panel, "Text", Translate(Kind, GetStrProp(panel, "Text")).AsString());
    }
}

// ---- Forms ----

void TCodeConverter::ConvertFormCaption(TCustomForm* Form, Byte) const
{
    // The system code page decides here, not the kind passed in: on a 950 system the caption is
    // translated with kind 2, on others it stays.
    if (!Form || SysCodePage != "950")
        return;
    Form->SetCaption(Translate(2, Form->Caption()).AsString());
}

// Converts the form's caption and hint, the shared screen fonts and then the components.
// ExceptMode is only tested for being empty; a non-empty one, such as the "DO" of
// ConvertFormExcept, brings the exclusion list into play. No mark is left on the form, so a second
// call translates the translated texts again.
void TCodeConverter::ConvertForm(TCustomForm* Form, const AnsiString& ExceptMode, bool ConvertViews)
{
    if (!Form || !m_translator)
        return;
    ConvertFormCaption(Form, UIConvertKind);
    ConvertHint(Form, UIConvertKind);
    SetFontCharset(UIConvertKind, Screen->IconFont());
    SetFontCharset(UIConvertKind, Screen->HintFont());
    SetFontCharset(UIConvertKind, Screen->MenuFont());
    // Two flips leave ShowHint at its old value, but run its setter twice after the hint font has
    // changed.
    Application->SetShowHint(!Application->ShowHint());
    Application->SetShowHint(!Application->ShowHint());
    if (UIConvertKind == 0)
        return;
    for (Integer i = 0; i < Form->ComponentCount(); ++i) {
        TComponent* component = Form->Components(i);
        bool excluded = false;
        if (!ExceptMode.empty()) {
            for (Integer line = 0; line < m_exclusionList->Count() && !excluded; ++line) {
                const AnsiString text = m_exclusionList->Strings(line);
                if (!SameText(ExclusionName(text), component->Name()))
                    continue;
                excluded = true;
                ConvertExcluded(component, text);
            }
        }
        if (!excluded) {
            // Properties first, class needs second: ConvertByClass may override the style that
            // ConvertAll has just set on a combo box.
            ConvertAll(component);
            ConvertByClass(component, ConvertViews);
        }
    }
}

// Column captions, and item captions with the sub-items of the columns after the first; a list view without
// columns keeps its items.
void TCodeConverter::ConvertListView(TCustomListView* View) const
{
    TListColumns* columns = View->Columns();
    for (Integer column = 0; column < columns->Count(); ++column)
        columns->Items(column)->SetCaption(TranslateString(2, columns->Items(column)->Caption()));
    // A sorted list re-sorts as captions change: each item is taken once, as the list stood.
    std::vector<TListItem*> items;
    for (Integer i = 0; i < View->Items()->Count(); ++i)
        items.push_back(View->Items()->Item(i));
    for (Integer column = 0; column < columns->Count(); ++column) {
        for (TListItem* item : items) {
            if (column == 0) {
                item->SetCaption(TranslateString(2, item->Caption()));
            } else if (column <= item->SubItems()->Count()) {
                // Column 0 is the item's caption, so column n is sub-item n - 1: column 2 writes
                // sub-item 1 and needs at least two sub-items. Items with fewer are passed over
                // for that column.
                item->SubItems()->SetStrings(column - 1, TranslateString(2, item->SubItems()->Strings(column - 1)));
            }
        }
    }
}

// The panel's hints line by line (each change applies them again), its two word lists and the check box's
// word through their writes (which lay the panel out again), and its list.
void TCodeConverter::ConvertSelectPanel(TSelectPanel* Panel) const
{
    TStrings* hints = Panel->ChildHints();
    for (Integer i = 0; i < hints->Count(); ++i)
        hints->SetStrings(i, TranslateString(2, hints->Strings(i)));
    // Works on a copy, so the panel's own words change only through its setter. The copy is freed
    // at the end of the calling statement, so the setter must not keep the pointer.
    auto translated = [this](const TStrings* words) {
        std::unique_ptr<TStringList, TObjectFree> copy(TStringList::Create());
        copy->Assign(words);
        for (Integer i = 0; i < copy->Count(); ++i)
            copy->SetStrings(i, TranslateString(2, copy->Strings(i)));
        return copy;
    };
    Panel->SetBeginWords(translated(Panel->BeginWords()).get());
    Panel->SetFinalWords(translated(Panel->FinalWords()).get());
    Panel->SetHintWord(TranslateString(2, Panel->HintWord()));
    ConvertListView(Panel->ValueList);
}

// Every cell's text, hint, own font and list; then each column's and each row's fonts (plain and fixed) and list.
// Properties a cell, column or row does not have of its own are not made.
void TCodeConverter::ConvertAlignGrid(TStringAlignGrid* Grid) const
{
    const auto convertList = [this](const TCellProperties* props) {
        TControlInfo* control = props ? props->Control() : nullptr;
        if (control && control->PickList())
            control->PickList()->SetText(TranslateString(2, control->PickList()->Text()));
    };
    const auto convertFont = [](const TCellProperties* props) {
        if (props && props->Font())
            SetFontCharset(2, props->Font());
    };
    for (Integer col = 0; col < Grid->ColCount(); ++col) {
        for (Integer row = 0; row < Grid->RowCount(); ++row) {
            const AnsiString text = Grid->Cells(col, row);
            if (!text.empty())
                Grid->SetCells(col, row, TranslateString(2, text));
            // A cell without a hint of its own answers the grid's, converted already with the grid.
            const AnsiString hint = Grid->GetHintCell(col, row);
            if (!hint.empty() && hint != Grid->Hint())
                Grid->SetHintCell(col, row, TranslateString(2, hint));
            const TCellProperties* cell = Grid->FindPropCell(col, row);
            convertFont(cell);
            convertList(cell);
        }
    }
    for (Integer col = 0; col < Grid->ColCount(); ++col) {
        convertFont(Grid->FindPropCol(col));
        convertFont(Grid->FindPropFixedCol(col));
        convertList(Grid->FindPropCol(col));
    }
    for (Integer row = 0; row < Grid->RowCount(); ++row) {
        convertFont(Grid->FindPropRow(row));
        convertFont(Grid->FindPropFixedRow(row));
        convertList(Grid->FindPropRow(row));
    }
}

// What a component's class needs beyond its properties; the first class that matches applies.
void TCodeConverter::ConvertByClass(TComponent* Component, bool ConvertViews) const
{
    const Byte kind = UIConvertKind;
    if (auto* view = dynamic_cast<TCustomListView*>(Component)) {
        if (kind == 2)
            ConvertListView(view);
    } else if (auto* panel = dynamic_cast<TSelectPanel*>(Component)) {
        if (kind == 2)
            ConvertSelectPanel(panel);
    } else if (auto* combo = dynamic_cast<TCustomComboBox*>(Component)) {
        // Simple combo boxes keep their style: they show their list themselves.
        if (kind != 2 || combo->Style() == csSimple)
            return;
        // Read before the style changes. With a filled list and nothing selected, index -1 becomes
        // 0 and the first item is selected; an empty list gets no index.
        const Integer index = combo->ItemIndex();
        // ConvertStyle may have made a csDropDown box csOwnerDrawVariable by now; under kind 2 it
        // ends as csOwnerDrawFixed.
        combo->SetStyle(csOwnerDrawFixed);
        if (combo->Items()->Count() > 0)
            combo->SetItemIndex(index >= 0 ? index : 0);
    } else if (auto* menu = dynamic_cast<TMenu*>(Component)) {
        if (kind == 2 || kind == 4)
            menu->OwnerDraw = true;
    } else if (auto* navigator = dynamic_cast<TDBNavigator*>(Component)) {
        if (kind != 2 || navigator->Hints()->Count() == 0)
            return;
        std::unique_ptr<TStringList, TObjectFree> hints(TStringList::Create());
        hints->Assign(navigator->Hints());
        for (Integer i = 0; i < hints->Count(); ++i)
            hints->SetStrings(i, TranslateString(2, hints->Strings(i)));
        navigator->SetHints(hints.get());
    } else if (auto* aligned = dynamic_cast<TStringAlignGrid*>(Component)) {
        if (kind == 2 && ConvertViews)
            ConvertAlignGrid(aligned);
    } else if (auto* grid = dynamic_cast<TStringGrid*>(Component)) {
        if (kind != 2 || !ConvertViews)
            return;
        for (Integer col = 0; col < grid->ColCount(); ++col) {
            for (Integer row = 0; row < grid->RowCount(); ++row) {
                const AnsiString text = grid->Cells(col, row);
                if (!text.empty())
                    grid->SetCells(col, row, TranslateString(2, text));
            }
        }
    }
}

// Converts the properties that the exclusion line does not name. "Memo1" alone keeps its texts,
// fonts and style; "Memo1", "Lines" and "Font" joined by the separator keep those two properties
// and convert the rest. ConvertForm does not run ConvertByClass for an excluded component.
void TCodeConverter::ConvertExcluded(TComponent* Component, const AnsiString& Line) const
{
    // Cuts the font loose from the parent's, so that a font kept here does not follow a converted
    // parent.
    SetOrdProp(Component, "ParentFont", 0);
    if (Line.find(kExclusionSeparator) == AnsiString::npos)
        return;
    const AnsiString upper = UpperCase(Line);
    auto keeps = [&](const char* name) { return upper.find(UpperCase(name)) != AnsiString::npos; };
    const Byte kind = UIConvertKind;
    if (!keeps("Caption"))
        ConvertCaption(Component, kind);
    if (!keeps("Hint"))
        ConvertHint(Component, kind);
    if (!keeps("Font"))
        ConvertFont(Component, kind);
    if (!keeps("TitleFont"))
        ConvertTitleFont(Component, kind);
    if (!keeps("Items"))
        ConvertItems(Component, kind);
    if (!keeps("Lines"))
        ConvertLines(Component, kind);
    if (!keeps("Text"))
        ConvertText(Component, kind);
    if (!keeps("Style"))
        ConvertStyle(Component, kind);
    if (!keeps("Panels"))
        ConvertPanels(Component, kind);
}

// Takes the same steps as ConvertExcluded without its tests, so a new property step belongs in
// both.
void TCodeConverter::ConvertAll(TComponent* Component) const
{
    const Byte kind = UIConvertKind;
    ConvertFont(Component, kind);
    ConvertTitleFont(Component, kind);
    ConvertCaption(Component, kind);
    ConvertHint(Component, kind);
    ConvertItems(Component, kind);
    ConvertLines(Component, kind);
    ConvertText(Component, kind);
    ConvertStyle(Component, kind);
    ConvertPanels(Component, kind);
}

void TCodeConverter::ConvertFormExcept(TCustomForm* Form, const Variant& Exclusions, bool ConvertViews)
{
    if (!m_translator)
        return;
    // The list belongs to the converter and outlives the call, so the lines of an earlier form
    // must go first. If BuildExclusionList raises, this form has not been touched yet.
    m_exclusionList->Clear();
    BuildExclusionList(Exclusions, false);
    ConvertForm(Form, "DO", ConvertViews);
}

// Turns the caller's array into lines, one per component. An array of "Edit1" and a nested array
// of "Memo1" and "Lines" gives two lines: "Edit1", then "Memo1" and "Lines" joined by the
// separator. Nested tells the recursion to gather fields into one line instead of adding each as
// its own.
void TCodeConverter::BuildExclusionList(const Variant& V, bool Nested)
{
    if (!V.IsArray()) {
        // Unassigned, Null or an empty text: no exclusions.
        if (VarIsEmpty(V) || VarIsNull(V) || (VarIsStr(V) && V.AsString().empty()))
            return;
        throw EVariantNotAnArrayError("The exclusion list must be an array");
    }
    for (Integer i = VarArrayLowBound(V, 1); i <= VarArrayHighBound(V, 1); ++i) {
        const Variant element = V.Get({i});
        if (element.IsArray()) {
            BuildExclusionList(element, true);
            continue;
        }
        if (!Nested) {
            m_exclusionList->Add(element.AsString());
            continue;
        }
        // Set only between fields: the line is empty before the first one, so it starts with the
        // component's name, where ExclusionName looks for it.
        if (!ExclusionLine.empty())
            ExclusionLine += kExclusionSeparator;
        ExclusionLine += element.AsString();
    }
    if (Nested) {
        // ExclusionLine is a member shared by the calls, so it is emptied for the next nested
        // array.
        m_exclusionList->Add(ExclusionLine);
        ExclusionLine.clear();
    }
}

// ---- Dialogs ----

TModalResult TCodeConverter::MessageDlg(const AnsiString& Text, TMsgDlgType DlgType, TMsgDlgButtons Buttons)
{
    if (Text.empty())
        return 0;
    // The text is not translated here, only padded in a copy on 936 systems, so the caller passes
    // it ready for display.
    AnsiString text = Text;
    if (UICodePage == "936" || SysCodePage == "936")
        text += "      ";
    std::unique_ptr<TForm, TObjectFree> dialog(CreateMessageDialog(text, DlgType, Buttons));
    if (auto* owner = dynamic_cast<TCustomForm*>(Owner())) {
        if (owner->WindowState() == wsMinimized)
            owner->SetWindowState(wsNormal);
        dialog->SetCaption(owner->Caption());
    }
    SetFontCharset(UIConvertKind, dialog->Font());
    return dialog->ShowModal();
}

PUBLISHED(TCodeConverter, TComponent)
{
    property("DesignType", &TCodeConverter::DesignType);
}
