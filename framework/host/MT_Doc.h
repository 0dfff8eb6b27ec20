// The screen-customisation document: one company's settings for one program's screens, an XML text with the
// root "MT_User" kept on the application server. It moves, hides, relabels and requires a form's components,
// hides, relabels and reorders a grid's fields, fills user-defined combo boxes and gives new records their
// default texts. A document without settings (the default one) changes nothing.
//
//   <MT_User CompanyID="" ProgID="">
//     <Components>
//       <Component ID="edMK002"><Parent>Tail</Parent><DCVisible>N</DCVisible><Required>-1</Required></Component>
//     </Components>
//     <gdBody1><Field ID="ML003"><DisplayLabel>...</DisplayLabel><Index>2</Index></Field></gdBody1>
//   </MT_User>
//
// Grids are reached through their published "DataSource", so any data grid serves.
#pragma once

#include "platform/rtl/Classes.h"
#include "platform/xml/MSXML.h"

class TCodeConverter;
class TDataSet;

// The text of a new document, and of the one a caller makes when the server's text does not load.
extern const char* const DefaultMTUserXML;

class TMT_Doc : public TObject {
    DECLARE_CLASS(TMT_Doc, TObject)
public:
    // The default document.
    TMT_Doc();
    // The default document, then Text loaded over it (a text that does not parse raises EOleError).
    explicit TMT_Doc(const AnsiString& Text);
    static TMT_Doc* CreateFromXML(const AnsiString& Text) { return Create(Text); }

    // Loads Text and binds the root and its "Components" element (added when missing). A text that does not
    // parse raises EOleError with the parser's reason and leaves the document as it was.
    void LoadXML(const AnsiString& Text);

    IXMLDOMDocument Document() const { return m_doc; }
    IXMLDOMElement DocumentElement() const { return m_root; }
    IXMLDOMElement ComponentsNode() const { return m_components; }

    // Parent's first child matching Name (an XPath step); with Create a new element Name appended when none.
    IXMLDOMNode FindNode(const IXMLDOMNode& Parent, const AnsiString& Name, bool Create);
    // The element Name whose attribute ID is ID; with Create a new one appended when none.
    IXMLDOMNode FindNodeByID(const IXMLDOMNode& Parent, const AnsiString& Name, bool Create, const AnsiString& ID);
    // The text of a setting of a component or a grid field; empty when any step is missing.
    AnsiString GetComponentValue(const AnsiString& ComponentID, const AnsiString& Name);
    AnsiString GetFieldValue(const AnsiString& Section, const AnsiString& FieldID, const AnsiString& Name);
    // Appends the last five characters of the ID of every element XPath selects from the root, "," between
    // items ("edMK002" gives "MK002"). List is extended, not cleared.
    void ListComponentIDs(const AnsiString& XPath, AnsiString& List);

    // Every "Component" setting applied to Form (the ID of the form itself) or to its component of that ID.
    void ApplyToForm(TComponent* Form);
    // The grid section's field settings applied to the fields of Grid's dataset, then the "Index" values in
    // numeric order.
    void ApplyFieldSettings(TComponent* Grid, const AnsiString& Section);
    // DEFAULTTEXT of the visible, placed data-aware combo boxes of Root written into their fields.
    void ApplyDefaultTexts(TComponent* Root);
    // DefaultText of the user-defined combo fields of Grid's section written into the current record.
    void ApplyGridDefaultTexts(TComponent* Grid);
    // One setting: the published property Name by its kind, then the settings with a meaning of their own
    // ("Parent", "DCVisible", "DisplayLabel", "Items"). An integer property given a non-number raises.
    void SetComponentProperty(TComponent* Component, const AnsiString& Name, const AnsiString& Value);

    // The form's converter; texts of the document are converted to the user interface through it. The form
    // sets it after creation and frees this document before the converter.
    TCodeConverter* VkConverter = nullptr;

private:
    void BindRoot();
    AnsiString ToUI(const AnsiString& Text) const;
    TComponent* FindTarget(TComponent* Form, const AnsiString& ID) const;
    void MoveTo(TComponent* Component, const AnsiString& Place);

    IXMLDOMDocument m_doc;
    IXMLDOMElement m_root;
    IXMLDOMElement m_components;
};

// The dataset a grid (or any data-aware control) shows through its published "DataSource"; null when none.
TDataSet* DataSetOfControl(TComponent* Control);
