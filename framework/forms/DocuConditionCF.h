// TfrmDocuCondition: the small dialog that names a query scheme before it is saved, asking before an existing
// scheme of the same name is replaced.
#pragma once

#include "framework/forms/VKForm.h"

class TBrokers;
class TButton;
class TDBLabel;
class TEdit;

class TfrmDocuCondition : public TVKForm {
    DECLARE_CLASS(TfrmDocuCondition, TVKForm)
public:
    explicit TfrmDocuCondition(TComponent* owner);

    TDBLabel* lblCondition = nullptr;
    TEdit* edConName = nullptr;
    TButton* btnOk = nullptr;
    TButton* btnCancel = nullptr;

    TBrokers* Brokers = nullptr;
    bool Replace = false;

    void FormCreate(TObject* Sender);
    void FormKeyPress(TObject* Sender, char& Key);
    void btnOkClick(TObject* Sender);
};

// Shows the naming dialog for Owner (a module form); Result := [''] when cancelled, else [name, replace flag].
void ShowDocuCondition(TComponent* Owner, Variant& Result);
