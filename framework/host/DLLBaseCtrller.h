// The controller the host drives a module window through. The host and the module both include this header:
// the host writes HostApp and OnNotify before CreateForm, calls the operations in their declared order, and
// reads ResultCode and ResultValue after the form is gone (notification 304).
//
// The library's one export, GetController, answers a new controller that the host owns and frees. The class is
// complete in this header, so the host needs nothing of the module but the export.
#pragma once

#include "platform/rtl/Objects.h"
#include "platform/rtl/Variants.h"
#include "platform/ui/Forms.h"

// A 16-bit Boolean as the host passes it: 0 false, anything else true.
using WordBool = SmallInt;

// What the controller tells the host about its form.
constexpr Integer cnFormCreated = 256;
constexpr Integer cnFormShown = 272;
constexpr Integer cnFormHidden = 288;
constexpr Integer cnFormDestroyed = 304;
constexpr Integer cnFormClosed = 320;

using TControllerNotifyEvent = TEvent<void(Integer Code, TObject* Sender)>;

class TDLLBaseController : public TObject {
    DECLARE_CLASS(TDLLBaseController, TObject)
public:
    Variant HostApp;         // the host's automation object
    Integer ResultCode = 0;  // the form's CloseResult, kept after the form is gone
    OleVariant ResultValue;  // the form's ReturnValue, kept after the form is gone
    TControllerNotifyEvent OnNotify;

    // The host protocol, in this order.
    virtual void GetFormText(WideString& Text) = 0;
    virtual Integer GetVisible() = 0; // -1 visible, 0 not
    virtual void SetVisible(WordBool Value) = 0;
    virtual HWND GetFormHandle() = 0;
    virtual Integer CreateForm(Variant Params) = 0;  // 0 success, -1 failure
    virtual Integer SetStartKey(Variant Params) = 0; // 0 success, -1 failure
    virtual Integer SetStartMode(Integer Mode, Integer Rights, Variant Param) = 0;
    virtual void ShowFormModal(OleVariant& Result) = 0;
    virtual void CloseForm(bool Silent) = 0;
    virtual Integer GetConnectionInfo(OleVariant& Info) = 0;
    virtual bool IsFormFreed() = 0;
    // The base notifications name the controller itself as the sender, whatever sent them.
    virtual void DoFormCreated() { Notify(cnFormCreated, this); }
    virtual void DoFormShow(TObject*) { Notify(cnFormShown, this); }
    virtual void DoFormHide(TObject*) { Notify(cnFormHidden, this); }
    virtual void DoFormDestroy(TObject*) { Notify(cnFormDestroyed, this); }
    virtual void DoFormClose(TObject*, TCloseAction&) { Notify(cnFormClosed, this); }
    virtual void Notify(Integer Code, TObject*) { OnNotify(Code, this); }
    virtual void ExtraHook() {}
};

// The controller class GetController makes; set when the library loads.
extern TClassOf<TDLLBaseController> DLLControllerClass;

// The export, found by name: a new controller of DLLControllerClass; raises when no class is set.
extern "C" TDLLBaseController* GetController();
using TGetControllerProc = TDLLBaseController* (*)();
inline constexpr const char* GetControllerName = "GetController";
