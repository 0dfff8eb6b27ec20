// Language packages: XML files ("<class name>.Lng") in the installation's "MultiLanguage\CHS|CHT|ENG" folder
// that replace the texts of a form or data module and of everything it owns. The document element holds the
// properties of the form itself, an element named after a component holds that component's; each attribute
// is one assignment "property path = value". Message texts are the "Msg" attribute of an element named by
// the message key.
#pragma once

#include "foundation/CodeConverter.h"
#include "platform/rtl/Classes.h"
#include "platform/xml/MSXML.h"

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
