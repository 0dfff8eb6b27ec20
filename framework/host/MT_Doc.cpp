#include "framework/host/MT_Doc.h"

#include "foundation/CodeConverter.h"
#include "foundation/libProps.h"
#include "platform/data/DB.h"
#include "platform/dbctrls/wwdbcomb.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/ui/ComCtrls.h"
#include "platform/ui/Controls.h"

#include <algorithm>
#include <vector>

const char* const DefaultMTUserXML = "<?xml version=\"1.0\" encoding=\"GB2312\"?><!-- HalvoraERP用户设置 -->"
                                     "<MT_User CompanyID=\"\" ProgID=\"\"><Components /></MT_User>";

namespace {

bool IsFalseText(const AnsiString& Value)
{
    const AnsiString upper = UpperCase(Value);
    return upper == "N" || upper == "FALSE" || upper == "0";
}

// An XPath string literal holding Text, whatever quotes it contains.
AnsiString XPathLiteral(const AnsiString& Text)
{
    if (Text.find('\'') == AnsiString::npos)
        return "'" + Text + "'";
    if (Text.find('"') == AnsiString::npos)
        return "\"" + Text + "\"";
    AnsiString result = "concat(";
    AnsiString part;
    for (char c : Text) {
        if (c == '\'') {
            result += "'" + part + "',\"'\",";
            part.clear();
        } else {
            part += c;
        }
    }
    return result + "'" + part + "')";
}

std::vector<IXMLDOMElement> ChildElements(const IXMLDOMNode& Parent)
{
    std::vector<IXMLDOMElement> elements;
    for (IXMLDOMNode child = Parent.firstChild(); child; child = child.nextSibling())
        if (child.nodeType() == NODE_ELEMENT)
            elements.push_back(child);
    return elements;
}

bool IsMemoField(const TField* Field)
{
    return Field->DataType() == ftMemo || Field->DataType() == ftFmtMemo;
}

// The published property by its kind: numbers, texts and true/false; other kinds are left to the
// settings with a meaning of their own.
void SetPublishedValue(TComponent* Component, const AnsiString& Name, const AnsiString& Value)
{
    const PPropInfo info = GetPropInfo(Component->ClassType(), Name);
    if (!info || !info->IsWritable())
        return;
    switch (info->Kind()) {
    case tkInteger:
        info->SetOrd(Component, StrToInt(Value));
        break;
    case tkChar:
        info->SetOrd(Component, Value.empty() ? 0 : Byte(Value[0]));
        break;
    case tkString:
    case tkLString:
        info->SetStr(Component, Value);
        break;
    case tkEnumeration:
        info->SetOrd(Component, IsFalseText(Value) ? 0 : 1);
        break;
    default:
        break;
    }
}

void SetVisibleSetting(TComponent* Component, bool Visible)
{
    if (auto* sheet = dynamic_cast<TTabSheet*>(Component)) {
        sheet->SetTabVisible(Visible);
    } else if (auto* control = dynamic_cast<TControl*>(Component)) {
        control->SetVisible(Visible);
    } else if (const PPropInfo info = GetPropInfo(Component->ClassType(), "Visible");
               info && info->IsWritable() && info->Kind() == tkEnumeration) {
        info->SetOrd(Component, Visible ? 1 : 0);
    }
}

// The item list of a user-defined combo box: the setting with each line break written as a tab.
void SetItemsSetting(TComponent* Component, const AnsiString& Value)
{
    auto* combo = dynamic_cast<TwwDBComboBox*>(Component);
    if (!combo || AnsiPos("UDF", combo->Name()) == 0)
        return;
    AnsiString text = Value;
    std::replace(text.begin(), text.end(), '\r', '\t');
    std::replace(text.begin(), text.end(), '\n', '\t');
    combo->Items()->SetText(text);
}

} // namespace

TDataSet* DataSetOfControl(TComponent* Control)
{
    if (!Control)
        return nullptr;
    const PPropInfo info = GetPropInfo(Control->ClassType(), "DataSource");
    if (!info || info->Kind() != tkClass)
        return nullptr;
    auto* source = dynamic_cast<TDataSource*>(info->GetObject(Control));
    return source ? source->DataSet() : nullptr;
}

TMT_Doc::TMT_Doc()
{
    LoadXML(DefaultMTUserXML);
}

TMT_Doc::TMT_Doc(const AnsiString& Text) : TMT_Doc()
{
    LoadXML(Text);
}

void TMT_Doc::LoadXML(const AnsiString& Text)
{
    // A fresh document, taken only once it parsed, so that bad text leaves the settings as they were.
    IXMLDOMDocument doc = CoDOMDocument::Create();
    doc->async = false;
    if (!doc->loadXML(Text))
        throw EOleError(doc->parseError().reason);
    m_doc = doc;
    BindRoot();
}

void TMT_Doc::BindRoot()
{
    m_root = m_doc->documentElement();
    m_components = FindNode(m_root, "Components", true);
}

IXMLDOMNode TMT_Doc::FindNode(const IXMLDOMNode& Parent, const AnsiString& Name, bool Create)
{
    IXMLDOMNode node = Parent.selectSingleNode(Name);
    if (!node && Create)
        node = IXMLDOMNode(Parent).appendChild(m_doc->createElement(Name));
    return node;
}

IXMLDOMNode TMT_Doc::FindNodeByID(const IXMLDOMNode& Parent, const AnsiString& Name, bool Create,
                                  const AnsiString& ID)
{
    IXMLDOMNode node = Parent.selectSingleNode(Name + "[@ID=" + XPathLiteral(ID) + "]");
    if (!node && Create) {
        node = IXMLDOMNode(Parent).appendChild(m_doc->createElement(Name));
        node.setAttribute("ID", ID);
    }
    return node;
}

AnsiString TMT_Doc::GetComponentValue(const AnsiString& ComponentID, const AnsiString& Name)
{
    const IXMLDOMNode component = FindNodeByID(m_components, "Component", false, ComponentID);
    if (!component)
        return {};
    const IXMLDOMNode value = FindNode(component, Name, false);
    return value ? value.text() : AnsiString();
}

AnsiString TMT_Doc::GetFieldValue(const AnsiString& Section, const AnsiString& FieldID, const AnsiString& Name)
{
    const IXMLDOMNode section = FindNode(m_root, Section, false);
    if (!section)
        return {};
    const IXMLDOMNode field = FindNodeByID(section, "Field", false, FieldID);
    if (!field)
        return {};
    const IXMLDOMNode value = FindNode(field, Name, false);
    return value ? value.text() : AnsiString();
}

void TMT_Doc::ListComponentIDs(const AnsiString& XPath, AnsiString& List)
{
    for (const IXMLDOMNode node : m_root.selectNodes(XPath)) {
        const AnsiString id = node.getAttribute("ID");
        if (!List.empty())
            List += ",";
        List += id.size() > 5 ? id.substr(id.size() - 5) : id;
    }
}

AnsiString TMT_Doc::ToUI(const AnsiString& Text) const
{
    return VkConverter ? VarToStr(VkConverter->ConvertToUI(Variant(Text))) : Text;
}

TComponent* TMT_Doc::FindTarget(TComponent* Form, const AnsiString& ID) const
{
    if (SameText(ID, Form->Name()))
        return Form;
    return Form->FindComponent(ID);
}

void TMT_Doc::ApplyToForm(TComponent* Form)
{
    if (!Form)
        return;
    for (const IXMLDOMElement& element : ChildElements(m_components)) {
        if (element.nodeName() != "Component")
            continue;
        TComponent* component = FindTarget(Form, element.getAttribute("ID"));
        if (!component)
            continue;
        for (const IXMLDOMElement& setting : ChildElements(element))
            SetComponentProperty(component, setting.nodeName(), ToUI(setting.text()));
    }
}

void TMT_Doc::SetComponentProperty(TComponent* Component, const AnsiString& Name, const AnsiString& Value)
{
    if (!Component || Name.empty())
        return;
    SetPublishedValue(Component, Name, Value);
    if (Name == "Parent")
        MoveTo(Component, Value);
    else if (Name == "DCVisible")
        SetVisibleSetting(Component, !IsFalseText(Value));
    else if (Name == "DisplayLabel")
        SetPublishedValue(Component, "Caption", Value);
    else if (Name == "Items")
        SetItemsSetting(Component, Value);
}

void TMT_Doc::MoveTo(TComponent* Component, const AnsiString& Place)
{
    auto* control = dynamic_cast<TControl*>(Component);
    TComponent* form = Component->Owner();
    if (!control || !form)
        return;
    TWinControl* target = nullptr;
    if (Place == "Header" || Place == ToUI("单头")) {
        target = dynamic_cast<TWinControl*>(form->FindComponent("pnlHead"));
    } else if (Place == "Tail" || Place == ToUI("单尾")) {
        target = dynamic_cast<TWinControl*>(form->FindComponent("pnlFoot"));
    } else if (auto* pages = dynamic_cast<TPageControl*>(form->FindComponent("pgHead"))) {
        for (Integer i = 0; i < pages->PageCount(); ++i) {
            TTabSheet* page = pages->Pages(i);
            if (page->Name() == Place || page->Caption() == Place)
                target = page;
        }
    }
    if (target && target != control)
        control->SetParent(target);
}

void TMT_Doc::ApplyFieldSettings(TComponent* Grid, const AnsiString& Section)
{
    if (Section.empty())
        return;
    const IXMLDOMNode section = FindNode(m_root, Section, false);
    TDataSet* dataSet = DataSetOfControl(Grid);
    if (!section || !dataSet)
        return;

    // The fields as they stand now: the positions change below.
    const std::vector<TField*> fields = dataSet->Fields()->List();
    struct TIndexSetting {
        Integer Index;
        TField* Field;
    };
    std::vector<TIndexSetting> indexes;
    for (TField* field : fields) {
        const IXMLDOMNode element = FindNodeByID(section, "Field", false, field->FieldName());
        if (!element)
            continue;
        for (const IXMLDOMElement& setting : ChildElements(element)) {
            const AnsiString name = setting.nodeName();
            if (name == "Index")
                indexes.push_back({StrToInt(ToUI(setting.text())), field});
            else if (!IsMemoField(field))
                SetComponentProperty(field, name, ToUI(setting.text()));
        }
    }

    // Positions are numbers: 1, 2, 10 (not 1, 10, 2 as text would sort them), so that each move lands on a
    // place the earlier moves have settled.
    std::stable_sort(indexes.begin(), indexes.end(),
                     [](const TIndexSetting& a, const TIndexSetting& b) { return a.Index < b.Index; });
    for (const TIndexSetting& setting : indexes)
        setting.Field->SetIndex(setting.Index);
}

void TMT_Doc::ApplyDefaultTexts(TComponent* Root)
{
    if (!Root)
        return;
    for (const IXMLDOMElement& element : ChildElements(m_components)) {
        if (element.nodeName() != "Component")
            continue;
        auto* combo = dynamic_cast<TwwDBComboBox*>(FindTarget(Root, element.getAttribute("ID")));
        if (!combo || !combo->Visible() || combo->Left() <= 0 || !combo->DataSource())
            continue;
        TDataSet* dataSet = combo->DataSource()->DataSet();
        TField* field = dataSet ? dataSet->FindField(combo->DataField()) : nullptr;
        if (!field)
            continue;
        for (const IXMLDOMElement& setting : ChildElements(element)) {
            const AnsiString text = setting.text();
            if (UpperCase(setting.nodeName()) == "DEFAULTTEXT" && !text.empty())
                SetFieldText(field, text, false); // a default lands also in a field the user may not type into
        }
    }
}

void TMT_Doc::ApplyGridDefaultTexts(TComponent* Grid)
{
    TDataSet* dataSet = DataSetOfControl(Grid);
    if (!dataSet || Grid->Name().empty())
        return;
    const IXMLDOMNode section = FindNode(m_root, Grid->Name(), false);
    if (!section)
        return;
    for (const IXMLDOMElement& element : ChildElements(section)) {
        const AnsiString id = element.getAttribute("ID");
        if (element.nodeName() != "Field" || AnsiPos("UDF", id) == 0)
            continue;
        const IXMLDOMNode controlType = FindNode(element, "ControlType", false);
        const IXMLDOMNode defaultText = FindNode(element, "DefaultText", false);
        if (!controlType || controlType.text() != "Combo" || !defaultText || Trim(defaultText.text()).empty())
            continue;
        TField* field = dataSet->FindField(id);
        if (field && field->Visible())
            field->SetAsString(defaultText.text());
    }
}
