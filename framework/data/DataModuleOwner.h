// What a data module asks of the module form that owns it. The form levels implement this interface, so the
// data modules reach their form without knowing the form classes (framework/data never includes
// framework/forms). A data module finds its owner with DataModuleOwnerOf; one without such an owner (a data
// module made alone, in tests) gets the neutral answers the data modules document.
#pragma once

#include "platform/rtl/Classes.h"
#include "platform/rtl/Variants.h"

// The edit state of a module main form, read directly by its data module.
enum TFormEditState { esBrowse = 0, esEdit = 1, esInsert = 2 };

class IDataModuleOwner {
public:
    // The form's code-page conversions of texts and Variant arrays: database to user interface, back from the
    // user interface, and into the database's code page.
    virtual Variant ConvertForUI(const Variant& Value) const = 0;
    virtual Variant ConvertFromUI(const Variant& Value) const = 0;
    virtual Variant ConvertForDB(const Variant& Value) const = 0;
    // The text of Key in the language package Package, else Default (converted for the interface when
    // ConvertDefault).
    virtual AnsiString GetLangText(const AnsiString& Package, const AnsiString& Key, const AnsiString& Default,
                                   bool ConvertDefault) const = 0;
    // The form's edit state; the levels without one are always browsing.
    virtual TFormEditState EditState() const { return esBrowse; }

protected:
    ~IDataModuleOwner() = default;
};

// The owner of a data module when it is a form that implements the interface; null otherwise.
inline IDataModuleOwner* DataModuleOwnerOf(const TComponent* dataModule)
{
    return dataModule ? dynamic_cast<IDataModuleOwner*>(dataModule->Owner()) : nullptr;
}

// The owner form's text of Key in the language package Package, converted for the interface; Default without
// such an owner.
inline AnsiString OwnerLangText(const TComponent* dataModule, const AnsiString& Package, const AnsiString& Key,
                                const AnsiString& Default)
{
    const IDataModuleOwner* owner = DataModuleOwnerOf(dataModule);
    return owner ? owner->GetLangText(Package, Key, Default, true) : Default;
}
