// The grid library's dialog component base: a non-visual component that shows a form for one run.
#pragma once

#include "platform/data/DB.h"
#include "platform/ui/Forms.h"

class TwwCustomDialog : public TComponent {
    DECLARE_CLASS(TwwCustomDialog, TComponent)
public:
    explicit TwwCustomDialog(TComponent* owner) : TComponent(owner) {}

    // Shows the dialog; true when the user closed it with OK.
    virtual bool Execute() = 0;
    // The dataset the dialog works on; none by default.
    virtual TDataSet* GetPrimaryDataSet() { return nullptr; }

    // The dialog's form while it is shown.
    TCustomForm* Form = nullptr;
};
