#include "framework/query/libColormanage.h"

#include "foundation/libLogs.h"
#include "foundation/libXML.h"
#include "platform/data/DB.h"
#include "platform/dbgrids/DBGrids.h"
#include "platform/rtl/TypInfo.h"

const char* const ColorRuleErrorText = "颜色管理xml格式错误";

namespace {

constexpr TColor kPlainWhite = TColor(16777215);

bool IsDataGrid(const TComponent* Control)
{
    return dynamic_cast<const TCustomDBGrid*>(Control) != nullptr;
}

// The control's published font, or null when it has none.
TFont* PublishedFont(TComponent* Control)
{
    if (!Control || !IsPublishedProp(Control, "Font") || PropType(Control, "Font") != tkClass)
        return nullptr;
    return dynamic_cast<TFont*>(GetObjectProp(Control, "Font"));
}

bool HasColor(const TComponent* Control)
{
    return Control && IsPublishedProp(Control, "Color");
}

void AddStyle(TFont* Font, TFontStyle Style)
{
    TFontStyles styles = Font->Style();
    styles.Include(Style);
    Font->SetStyle(styles);
}

// Backgrounds a rule may replace: the plain ones. Key, required and other specially coloured controls keep
// theirs.
bool IsPlainBackground(TColor Color)
{
    return Color == kPlainWhite || Color == clWindow || Color == clHighlightText;
}

AnsiString RequiredAttribute(const XmlNode& Condition, const char* Name)
{
    if (!Condition.hasAttribute(Name)) {
        WriteAlertLog("ColorManage", AnsiString("condition without \"") + Name + "\"", "D");
        throw EColorRuleError(ColorRuleErrorText);
    }
    return Condition.getAttribute(Name);
}

void ReadConditions(const XmlNode& Component, TColorConditions* Conditions)
{
    for (const XmlNode& node : Component.selectNodes("condition")) {
        TColorCondition* condition = Conditions->Add();
        condition->Value = RequiredAttribute(node, "value");
        condition->ColorX = RequiredAttribute(node, "colorx");
        condition->BkColor = RequiredAttribute(node, "bkcolor");
        condition->Msg = node.getAttribute("msg");
    }
}

} // namespace

TColor ContrastColor(TColor Color)
{
    const auto value = static_cast<Cardinal>(Color);
    return TColor(static_cast<Integer>((value & 0xFF000000u) | (~value & 0x00FFFFFFu)));
}

TColor ColorOfText(const AnsiString& Text)
{
    return TColor(StrToInt(Trim(Text)));
}

namespace {

// One balanced expression: literals and quoted names closed, parentheses closed in order, no statement end and
// no comment outside literals.
bool IsOneExpression(const AnsiString& Text)
{
    Integer depth = 0;
    char quote = 0;
    for (std::size_t i = 0; i < Text.size(); ++i) {
        const char c = Text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            continue;
        }
        const char next = i + 1 < Text.size() ? Text[i + 1] : '\0';
        if (c == '\'' || c == '"')
            quote = c;
        else if (c == '[')
            quote = ']';
        else if (c == '(')
            ++depth;
        else if (c == ')' && --depth < 0)
            return false;
        else if (c == ';' || (c == '-' && next == '-') || (c == '/' && next == '*'))
            return false;
        // A lead byte of the code page takes its trail byte with it: the trail may look like any of the above.
        else if (static_cast<unsigned char>(c) >= 0x81 && next)
            ++i;
    }
    return depth == 0 && !quote;
}

} // namespace

AnsiString ColorConditionText(const TColorConditions* Conditions, const AnsiString& BaseWhere)
{
    AnsiString text;
    for (Integer i = 0; Conditions && i < Conditions->Count(); ++i) {
        const TColorCondition* condition = Conditions->Items(i);
        if (!condition->Checked || Trim(condition->Value).empty())
            continue;
        if (!IsOneExpression(condition->Value))
            throw EColorRuleError(ColorRuleErrorText);
        text += " ( " + condition->Value + " ) or ";
    }
    if (text.empty())
        return BaseWhere;
    text.resize(text.size() - 3);
    if (!Trim(BaseWhere).empty() && BaseWhere.find(text) == AnsiString::npos)
        text = "(" + BaseWhere + ") and (" + text + ")";
    return text;
}

AnsiString QualifyCompanyTables(const AnsiString& Where, const AnsiString& Database)
{
    AnsiString result;
    char quote = 0;
    for (std::size_t i = 0; i < Where.size(); ++i) {
        const char c = Where[i];
        if (quote) {
            if (c == quote)
                quote = 0;
            result += c;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '$' && i + 1 < Where.size() && Where[i + 1] == '$') {
            result += Database + "..";
            ++i;
            continue;
        } else if (static_cast<unsigned char>(c) >= 0x81 && i + 1 < Where.size()) {
            result += c;
            result += Where[++i];
            continue;
        }
        result += c;
    }
    return result;
}

// ---- TColorCondition ----

void TColorCondition::Assign(const TPersistent* source)
{
    const auto* other = dynamic_cast<const TColorCondition*>(source);
    if (!other) {
        TCollectionItem::Assign(source);
        return;
    }
    Value = other->Value;
    ColorX = other->ColorX;
    BkColor = other->BkColor;
    Msg = other->Msg;
    Checked = other->Checked;
}

// ---- TColorComponent ----

TColorComponent::TColorComponent(TCollection* collection)
    : TCollectionItem(collection), m_conditions(new TColorConditions), m_savedFont(new TFont)
{
}

TColorComponent::~TColorComponent() = default;

void TColorComponent::ReadColorItem(const AnsiString& ColorString, const AnsiString& Name, AnsiString& Value)
{
    Value.clear();
    const AnsiString key = Name + "=";
    const auto at = ColorString.find(key);
    if (at == AnsiString::npos)
        return;
    const auto start = at + key.size();
    const auto end = ColorString.find(';', start);
    Value = ColorString.substr(start, end == AnsiString::npos ? AnsiString::npos : end - start);
    if (Value == "'")
        Value.clear();
}

void TColorComponent::ApplyColorString(const AnsiString& ColorString)
{
    TFont* font = PublishedFont(Control);
    if (!HasColor(Control) || !font)
        return;
    try {
        font->SetStyle({});
        AnsiString value;
        ReadColorItem(ColorString, "bkcolor", value);
        if (!value.empty() && IsPlainBackground(SavedColor))
            SetOrdProp(Control, "Color", ColorOfText(value));
        ReadColorItem(ColorString, "colorx", value);
        if (!value.empty()) {
            font->SetColor(ColorOfText(value));
            if (font->Color() == TColor(GetOrdProp(Control, "Color")))
                font->SetColor(ContrastColor(font->Color()));
        }
        ReadColorItem(ColorString, "bold", value);
        if (value == "Y")
            AddStyle(font, fsBold);
        ReadColorItem(ColorString, "italic", value);
        if (value == "Y")
            AddStyle(font, fsItalic);
    } catch (const Exception&) {
        // A value that cannot be read shows as white on white rather than as a colour it does not mean.
        font->SetColor(kPlainWhite);
        font->SetStyle({});
        SetOrdProp(Control, "Color", kPlainWhite);
    }
}

// ---- TColorComponents ----

TColorComponents::TColorComponents(TComponent* Owner) : TCollection(TColorComponent::StaticClass()), m_owner(Owner)
{
}

std::unique_ptr<TColorComponents, TObjectFree> TColorComponents::CreateFromXML(TComponent* Owner,
                                                                                const AnsiString& XMLText,
                                                                                const AnsiString& Section)
{
    std::unique_ptr<TColorComponents, TObjectFree> result(new TColorComponents(Owner));
    if (Trim(XMLText).empty())
        return result;
    IXMLDOMDocument document = NewXMLDocument();
    if (!document->loadXML(XMLText)) {
        WriteAlertLog("ColorManage", document->parseError().reason, "D");
        throw EColorRuleError(ColorRuleErrorText);
    }
    const bool body = Section == "body";
    for (const XmlNode& node : document->selectNodes("//colormanager/" + Section + "/component[@enable=\"Y\"]")) {
        TColorComponent* item = result->Add();
        item->ControlName = node.getAttribute("name");
        const bool column = body && item->ControlName != "gdBody1";
        if (column)
            item->ColumnName = item->ControlName;
        if (Owner)
            item->Control = Owner->FindComponent(column ? AnsiString("gdBody1") : item->ControlName);
        ReadConditions(node, item->Conditions());
    }
    return result;
}

TColorComponent* TColorComponents::FindItem(const AnsiString& ControlName, const AnsiString& ColumnName) const
{
    for (Integer i = 0; i < Count(); ++i) {
        TColorComponent* item = GetItem(i);
        if (item->Control && item->Control->Name() == ControlName && item->ColumnName == ColumnName)
            return item;
    }
    return nullptr;
}

TColorComponent* TColorComponents::FindByColumn(const AnsiString& ColumnName) const
{
    for (Integer i = 0; i < Count(); ++i) {
        if (GetItem(i)->ColumnName == ColumnName)
            return GetItem(i);
    }
    return nullptr;
}

void TColorComponents::SaveColors()
{
    for (Integer i = 0; i < Count(); ++i) {
        TColorComponent* item = GetItem(i);
        if (!item->Control || IsDataGrid(item->Control))
            continue;
        if (TFont* font = PublishedFont(item->Control))
            item->SavedFont()->Assign(font);
        item->SavedColor = HasColor(item->Control) ? TColor(GetOrdProp(item->Control, "Color")) : kPlainWhite;
    }
}

void TColorComponents::RestoreColors()
{
    for (Integer i = 0; i < Count(); ++i) {
        TColorComponent* item = GetItem(i);
        if (!item->Control || IsDataGrid(item->Control))
            continue;
        if (TFont* font = PublishedFont(item->Control)) {
            font->SetColor(item->SavedFont()->Color());
            font->SetStyle(item->SavedFont()->Style());
        }
        if (HasColor(item->Control))
            SetOrdProp(item->Control, "Color", item->SavedColor);
    }
}

bool TColorComponents::CalcCellColors(TCustomDBGrid* Grid, TField* Field, const AnsiString& KeyFields,
                                      const Variant& KeyValues, TDataSet* ColorDataSet, TFont* AFont, TBrush* ABrush)
{
    bool result = true;
    if (!Grid || !Field || !ColorDataSet || !AFont || !ABrush)
        return result;
    for (Integer i = 0; i < Count(); ++i) {
        TColorComponent* item = GetItem(i);
        if (item->Control != Grid)
            continue;
        try {
            ColourCell(item, Grid, Field, KeyFields, KeyValues, ColorDataSet, AFont, ABrush);
        } catch (const Exception&) {
            result = false;
        }
    }
    return result;
}

bool TColorComponents::ColourCell(TColorComponent* Item, TCustomDBGrid* Grid, TField* Field,
                                  const AnsiString& KeyFields, const Variant& KeyValues, TDataSet* ColorDataSet,
                                  TFont* AFont, TBrush* ABrush)
{
    const bool column = !Item->ColumnName.empty();
    const AnsiString fieldName = Field->Name();
    // A column's own item wins over the whole grid's for that column.
    const bool applies = column ? Item->ColumnName == fieldName
                                : ColorDataSet->FindField(Grid->Name()) && !FindByColumn(fieldName);
    if (!applies)
        return false;
    AnsiString keys = KeyFields;
    for (char& c : keys) {
        if (c == ',')
            c = ';';
    }
    if (!ColorDataSet->Locate(keys, KeyValues, {}))
        return false;
    const AnsiString colors = ColorDataSet->FieldByName(column ? fieldName : Grid->Name())->AsString();
    if (colors.empty())
        return false;
    AnsiString value;
    TColorComponent::ReadColorItem(colors, "bkcolor", value);
    if (!value.empty())
        ABrush->SetColor(ColorOfText(value));
    TColorComponent::ReadColorItem(colors, "colorx", value);
    if (!value.empty())
        AFont->SetColor(ColorOfText(value));
    TColorComponent::ReadColorItem(colors, "bold", value);
    if (value == "Y")
        AddStyle(AFont, fsBold);
    TColorComponent::ReadColorItem(colors, "italic", value);
    if (value == "Y")
        AddStyle(AFont, fsItalic);
    if (ABrush->Color() == AFont->Color())
        AFont->SetColor(ContrastColor(AFont->Color()));
    return true;
}

void TColorComponents::ApplyToControls(TDataSet* ColorDataSet)
{
    if (!ColorDataSet)
        return;
    for (Integer i = 0; i < Count(); ++i) {
        TColorComponent* item = GetItem(i);
        if (!item->Control || IsDataGrid(item->Control))
            continue;
        try {
            if (const TField* field = ColorDataSet->FindField(item->Control->Name()))
                item->ApplyColorString(field->AsString());
        } catch (const Exception&) {
            // One control's colours never keep the others from theirs.
        }
    }
}

PUBLISHED(TColorCondition, TCollectionItem)
{
    property("Value", &TColorCondition::Value);
    property("ColorX", &TColorCondition::ColorX);
    property("BkColor", &TColorCondition::BkColor);
    property("Msg", &TColorCondition::Msg);
    property("Checked", &TColorCondition::Checked);
}
