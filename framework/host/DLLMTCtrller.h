// The controller of a module window: creates the program's main form, relays its life to the host and keeps
// its close result and return value for the host after the form is gone. It holds at most one form.
#pragma once

#include "framework/host/DLLBaseCtrller.h"

class TfrmRadical;

class TDLLMTCtrller : public TDLLBaseController {
    DECLARE_CLASS(TDLLMTCtrller, TDLLBaseController)
public:
    TDLLMTCtrller() = default;
    // Closes a form that is still open, so the host hears 320 and 304.
    ~TDLLMTCtrller() override;
    void BeforeDestruction() override;

    void GetFormText(WideString& Text) override;
    Integer GetVisible() override;
    void SetVisible(WordBool Value) override;
    HWND GetFormHandle() override;
    Integer CreateForm(Variant Params) override;
    Integer SetStartKey(Variant Params) override;
    Integer SetStartMode(Integer Mode, Integer Rights, Variant Param) override;
    void ShowFormModal(OleVariant& Result) override;
    void CloseForm(bool Silent) override;
    Integer GetConnectionInfo(OleVariant& Info) override;
    bool IsFormFreed() override;
    void DoFormShow(TObject* Sender) override;
    void DoFormHide(TObject* Sender) override;
    void DoFormDestroy(TObject* Sender) override;
    void DoFormClose(TObject* Sender, TCloseAction& Action) override;

    TfrmRadical* Form = nullptr;
    TNotifyEvent SavedOnShow;
    TNotifyEvent SavedOnHide;
    TNotifyEvent SavedOnDestroy;
    TCloseEvent SavedOnClose;

private:
    void NewForm();
    void CheckHostVersion();
    void HookForm();
    void FreeRejectedForm();
};
