// The plainest form a data module can have as its owner: no code-page conversion, the default language texts
// and an edit state the test sets. Probes of the form levels add their own interfaces.
#pragma once

#include "framework/data/DataModuleOwner.h"

class TOwnerProbeBase : public TComponent, public IDataModuleOwner {
public:
    TOwnerProbeBase() : TComponent(nullptr) {}
    Variant ConvertForUI(const Variant& Value) const override { return Value; }
    Variant ConvertFromUI(const Variant& Value) const override { return Value; }
    Variant ConvertForDB(const Variant& Value) const override { return Value; }
    AnsiString GetLangText(const AnsiString&, const AnsiString&, const AnsiString& Default, bool) const override
    {
        return Default;
    }
    TFormEditState EditState() const override { return State; }

    TFormEditState State = esBrowse;
};
