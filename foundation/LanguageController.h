// Language packages: XML files ("<class name>.Lng") in the installation's "MultiLanguage\CHS|CHT|ENG" folder
// that replace the texts of a form or data module and of everything it owns. The document element holds the
// properties of the form itself, an element named after a component holds that component's; each attribute
// is one assignment "property path = value". Message texts are the "Msg" attribute of an element named by
// the message key.
#pragma once

#include "foundation/CodeConverter.h"
#include "platform/rtl/Classes.h"
#include "platform/xml/MSXML.h"

#include <functional>
#include <memory>

YR_DECLARE_EXCEPTION(LanguageControllerError, Exception);

using TLoadComponentEvent = TEvent<void(TComponent* xComponent, const XmlNode& xComponentNode)>;

// The language folder of the client or server installation ("...\MultiLanguage\CHS\"); empty when the
// user-interface code page has no folder or the folder does not exist.
AnsiString GetLangFolder(TDesignType DesignType);
// The "Msg" text of the first element named Key in the package Package; Default when the package, the
// element or the attribute is missing or the file cannot be read. Never raises.
AnsiString GetLanguageMessage(TDesignType DesignType, const AnsiString& Package, const AnsiString& Key,
                              const AnsiString& Default);

// One component's element of a package, read into the component's properties.
class ILangRead {
public:
    virtual ~ILangRead() = default;
    virtual TComponent* GetComponent() const = 0;
    virtual XmlNode GetNode() const = 0;
    virtual void SetComponent(TComponent* Component) = 0;
    virtual void SetNode(const XmlNode& Node) = 0;
    // Reads the element's attribute at Index (from 0); an index beyond the attributes reads nothing.
    virtual void ReadPropertyAt(const Variant& Index) = 0;
    virtual void ReadProperties() = 0;
};

// The reader of any component. An attribute's path is walked from the component through object properties and
// indexed steps ("Panels_1", "Columns_2", "Items_0": an element of a collection); the last step is set when it
// is a text, a property of a font, a line of a list ("Lines_3") or a value with a name (a colour such as clRed, a
// cursor, a charset); anything else is left as it is.
class TComponentRead : public ILangRead {
public:
    TComponentRead(TComponent* Component, XmlNode Node);

    TComponent* GetComponent() const override { return m_component; }
    XmlNode GetNode() const override { return m_node; }
    void SetComponent(TComponent* Component) override { m_component = Component; }
    void SetNode(const XmlNode& Node) override { m_node = Node; }
    void ReadPropertyAt(const Variant& Index) override;
    void ReadProperties() override;

    // Reads one attribute; OnReadAttribute, when set, takes the attribute instead.
    virtual void ReadProperty(const XmlNode& Attribute);
    std::function<void(const XmlNode& Attribute)> OnReadAttribute;

private:
    TComponent* m_component;
    XmlNode m_node;
};

// A combo box keeps its selected line when the package rewrites its items.
class TCustomComboBoxRead : public TComponentRead {
public:
    using TComponentRead::TComponentRead;
    void ReadProperties() override;
};

class TwwDBCustomComboBoxRead : public TComponentRead {
public:
    using TComponentRead::TComponentRead;
    void ReadProperties() override;
};

struct TReaderFactory {
    // The reader for the component's class.
    static std::unique_ptr<ILangRead> CreateReader(TComponent* Component, const XmlNode& Node);
};

// Applies an open package to a component and everything it owns.
class TLangReader : public TObject {
    DECLARE_CLASS(TLangReader, TObject)
public:
    explicit TLangReader(IXMLDOMDocument Document);
    ~TLangReader() override;

    virtual void ReadComponent(TComponent* Component);
    TStringList* ExcludeControls() const { return m_exclude.get(); }

    TLoadComponentEvent AfterLoadComponent;
    TLoadComponentEvent BeforeLoadComponent;

protected:
    virtual void DoAfterLoadComponent(TComponent* Component, const XmlNode& Node);
    virtual void DoBeforeLoadComponent(TComponent* Component, const XmlNode& Node);

private:
    void ReadElement(TComponent* Component, const XmlNode& Element);
    bool IsExcluded(const AnsiString& Name) const;

    IXMLDOMDocument m_document;
    std::unique_ptr<TStringList, TObjectFree> m_exclude;
};

class TLanguageController : public TComponent {
    DECLARE_CLASS(TLanguageController, TComponent)
public:
    explicit TLanguageController(TComponent* owner);
    ~TLanguageController() override;

    // True while a package with a document element is open.
    bool Active() const;
    // Opening raises LanguageControllerError when there is neither a file name nor a text, or the package
    // does not parse (a missing file included); the controller then stays closed.
    void SetActive(bool active);
    const AnsiString& FileName() const { return m_fileName; }
    void SetFileName(const AnsiString& fileName);
    // The package as text; when not empty it is used instead of the file.
    TStrings* PackageText() const { return m_packageText.get(); }
    TStrings* ExcludeControls() const { return m_excludeControls.get(); }
    void SetExcludeControls(const TStrings* controls);
    TLangReader* GetReader() const;

    TLoadComponentEvent BeforeLoadComponent;
    TLoadComponentEvent AfterLoadComponent;
    TNotifyEvent BeforeClose;
    TNotifyEvent BeforeOpen;
    TNotifyEvent AfterOpen;
    TNotifyEvent AfterClose;

protected:
    void Loaded() override;
    virtual void DoAfterClose();
    virtual void DoAfterOpen();
    virtual void DoBeforeClose();
    virtual void DoBeforeOpen();
    virtual void DoAfterLoadComponent(TComponent* Component, const XmlNode& Node);
    virtual void DoBeforeLoadComponent(TComponent* Component, const XmlNode& Node);

private:
    void Open();
    void Close();
    void PackageTextChanged(TObject* sender);
    void ExcludeControlsChanged(TObject* sender);

    AnsiString m_fileName;
    IXMLDOMDocument m_document;
    std::unique_ptr<TStringList, TObjectFree> m_excludeControls;
    std::unique_ptr<TLangReader, TObjectFree> m_reader;
    std::unique_ptr<TStringList, TObjectFree> m_packageText;
    bool m_storedActive = false;
};

class TVkLangController : public TLanguageController {
    DECLARE_CLASS(TVkLangController, TLanguageController)
public:
    explicit TVkLangController(TComponent* owner);

    TDesignType DesignType = dtClient;
    const AnsiString& LangPackageName() const { return m_langPackageName; }
    // Points FileName at the package of that name in the language folder of DesignType.
    void SetLangPackageName(const AnsiString& name);

private:
    AnsiString m_langPackageName;
};
