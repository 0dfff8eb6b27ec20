// Colour rules of a program. The colour-rule document names, per form section ("head", "body"), the coloured
// controls and their conditions (an SQL condition with a font colour, a background colour and a caption). The
// application server evaluates the conditions and hands over, in a colour dataset parallel to the main one, a
// colour string per record and coloured control ("bkcolor=255;colorx=0;bold=Y;"). TColorComponents reads a
// section into items and applies those strings to grid cells while they are drawn and to the other controls
// when the current record changes.
#pragma once

#include "platform/graphics/Graphics.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variants.h"

#include <memory>

class TCustomDBGrid;
class TDataSet;
class TField;

// A rule document that cannot be read: the text does not load as XML, or a condition lacks one of its
// required attributes. The message is "颜色管理xml格式错误".
YR_DECLARE_EXCEPTION(EColorRuleError, Exception);

extern const char* const ColorRuleErrorText; // "颜色管理xml格式错误"

class TColorCondition : public TCollectionItem {
    DECLARE_CLASS(TColorCondition, TCollectionItem)
public:
    explicit TColorCondition(TCollection* collection) : TCollectionItem(collection) {}

    AnsiString Value;   // the SQL condition, used by the colour filter
    AnsiString ColorX;  // font colour, an integer text; empty for none
    AnsiString BkColor; // background colour, the same form
    AnsiString Msg;     // caption: menu text, filter check box, hint
    bool Checked = false;

    void Assign(const TPersistent* source) override;
};

class TColorConditions : public TCollection {
    DECLARE_CLASS(TColorConditions, TCollection)
public:
    TColorConditions() : TCollection(TColorCondition::StaticClass()) {}
    TColorCondition* Add() { return static_cast<TColorCondition*>(TCollection::Add()); }
    TColorCondition* Items(Integer index) const { return static_cast<TColorCondition*>(TCollection::Items(index)); }
};

class TColorComponent : public TCollectionItem {
    DECLARE_CLASS(TColorComponent, TCollectionItem)
public:
    explicit TColorComponent(TCollection* collection);
    ~TColorComponent() override;

    // The form's component of that name (the detail grid for a column item); null when the form has none. The
    // form owns both the control and the colour components, and frees the components first.
    TComponent* Control = nullptr;
    AnsiString ControlName;
    // Empty for a whole control; the field component's name for a column of the detail grid.
    AnsiString ColumnName;
    TColorConditions* Conditions() const { return m_conditions.get(); }
    // The control's font and colour as SaveColors found them.
    TFont* SavedFont() const { return m_savedFont.get(); }
    TColor SavedColor = clWhite;

    // Colours the item's control from a colour string; a value that cannot be read leaves the control white on
    // white. Never raises.
    void ApplyColorString(const AnsiString& ColorString);
    // The item Name of a colour string: the text after the first "Name=" up to the next ";". Missing, and the
    // value "'", read as empty.
    static void ReadColorItem(const AnsiString& ColorString, const AnsiString& Name, AnsiString& Value);

private:
    std::unique_ptr<TColorConditions, TObjectFree> m_conditions;
    std::unique_ptr<TFont, TObjectFree> m_savedFont;
};

class TColorComponents : public TCollection {
    DECLARE_CLASS(TColorComponents, TCollection)
public:
    // An empty collection bound to the owner form.
    explicit TColorComponents(TComponent* Owner = nullptr);

    // The section's enabled components with their conditions, in document order. Empty text gives none; a text
    // that does not load, or a condition without "value", "colorx" or "bkcolor", raises EColorRuleError.
    static std::unique_ptr<TColorComponents, TObjectFree> CreateFromXML(TComponent* Owner, const AnsiString& XMLText,
                                                                        const AnsiString& Section);

    TComponent* OwnerForm() const { return m_owner; }
    TColorComponent* Add() { return static_cast<TColorComponent*>(TCollection::Add()); }
    TColorComponent* GetItem(Integer Index) const { return static_cast<TColorComponent*>(Items(Index)); }
    // The first item whose control has that name and whose column is ColumnName; items without a control never
    // match.
    TColorComponent* FindItem(const AnsiString& ControlName, const AnsiString& ColumnName) const;
    TColorComponent* FindByColumn(const AnsiString& ColumnName) const;

    // Every item on a control other than a data grid remembers, or gets back, the control's font and colour.
    void SaveColors();
    void RestoreColors();
    // Colours one cell of Grid: ColorDataSet is located on KeyFields ("," or ";" separated) with KeyValues, and
    // the colour string of the field's column or of the whole grid is applied to AFont and ABrush. False when
    // an item failed; the others are still applied. Never raises.
    bool CalcCellColors(TCustomDBGrid* Grid, TField* Field, const AnsiString& KeyFields, const Variant& KeyValues,
                        TDataSet* ColorDataSet, TFont* AFont, TBrush* ABrush);
    // Colours every control other than a data grid from ColorDataSet's current row (the column named like the
    // control). A missing column or a failing string passes that control over. Never raises.
    void ApplyToControls(TDataSet* ColorDataSet);

private:
    bool ColourCell(TColorComponent* Item, TCustomDBGrid* Grid, TField* Field, const AnsiString& KeyFields,
                    const Variant& KeyValues, TDataSet* ColorDataSet, TFont* AFont, TBrush* ABrush);

    TComponent* m_owner;
};

// The where text of the colour filter: the ticked conditions as " ( a ) or  ( b ) ", within BaseWhere when it
// is not blank and does not hold them already ("(X) and ( ( a ) or  ( b ) )"); BaseWhere when none is ticked.
// Blank conditions are left out. A condition that is not one balanced expression (a parenthesis or literal left
// open or closed that it did not open, ";", a comment) raises EColorRuleError: it could reach past its own
// parentheses into the base condition.
AnsiString ColorConditionText(const TColorConditions* Conditions, const AnsiString& BaseWhere);
// Every "$$" outside quoted literals (any case) becomes Database followed by "..": a "$$" inside a value stays.
AnsiString QualifyCompanyTables(const AnsiString& Where, const AnsiString& Database);

// The colour with each of its red, green and blue bytes replaced by 255 minus the byte.
TColor ContrastColor(TColor Color);
// The integer of a colour text ("255", "-2147483643"); EConvertError when it is none.
TColor ColorOfText(const AnsiString& Text);
