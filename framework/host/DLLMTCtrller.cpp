#include "framework/host/DLLMTCtrller.h"

#include "framework/forms/RadicalCF.h"
#include "framework/host/Brokers.h"
#include "framework/host/DLLFunc.h"
#include "framework/host/HostInterface.h"
#include "platform/com/ComObj.h"
#include "platform/rtl/Windows.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/WinUser.h"

#include <utility>

namespace {

const char* const kProgramTooOld = "This program's version is too old, please update.";
const char* const kHostTooOld = "ParvikWorkCenter version too old,please update.";
const char* const kHostTooOldAtAll = "ParvikWorkCenter version too old,please update!";

// The controller unit names the controller class the library hands out.
const bool g_controllerClassSet = (DLLControllerClass = TDLLMTCtrller::StaticClass(), true);

// Saves the form's own handler and installs the controller's in its place; a handler that is already the
// controller's is not saved, so a hooked handler never calls itself.
template <class E>
void Hook(E& event, E& saved, const E& handler)
{
    if (event == handler)
        return;
    saved = std::exchange(event, handler);
}

} // namespace

TDLLMTCtrller::~TDLLMTCtrller()
{
    // A controller deleted without Free still closes its form; nothing may escape a destructor.
    try {
        CloseForm(false);
    } catch (...) {
        Form = nullptr;
    }
}

void TDLLMTCtrller::BeforeDestruction()
{
    try {
        CloseForm(false);
    } catch (...) {
        Application->HandleException(this);
    }
    TDLLBaseController::BeforeDestruction();
}

void TDLLMTCtrller::GetFormText(WideString& Text)
{
    if (Form)
        Text = MultiByteToWide(CP_ACP, Form->FormText);
}

Integer TDLLMTCtrller::GetVisible()
{
    return Form && Form->Visible() ? -1 : 0;
}

void TDLLMTCtrller::SetVisible(WordBool Value)
{
    if (!Form)
        return;
    Form->SetVisible(Value != 0);
    if (Value == 0)
        return;
    if (Form->WindowState() == wsMinimized)
        Form->SetWindowState(wsNormal);
    BringWindowToTop(Form->Handle());
}

HWND TDLLMTCtrller::GetFormHandle()
{
    return Form ? Form->Handle() : 0;
}

void TDLLMTCtrller::NewForm()
{
    if (!frmRadicalClass)
        throw Exception("VKT DLL Internal Error :\rNot Assign \"frmRadicalClass\" varible");
    Form = frmRadicalClass.Create(nullptr);
    Form->SetModuleFileName(LibraryFileName());
}

void TDLLMTCtrller::CheckHostVersion()
{
    try {
        if (OleCall(HostApp, HostMember::DependencyVersion).AsInteger() > HostDependencyVersion) {
            ShowMessage(kProgramTooOld);
            throw Exception(kProgramTooOld);
        }
        if (OleCall(HostApp, HostMember::DependencyVersion).AsInteger() < HostDependencyVersion) {
            ShowMessage(kHostTooOld);
            throw Exception(kHostTooOld);
        }
    } catch (const Exception& e) {
        ShowMessage(kHostTooOldAtAll);
        throw Exception(AnsiString(kHostTooOldAtAll) + e.Message());
    }
}

// A form the host's version test rejected is freed at once: the host never heard of it, and a form left
// behind unhooked would outlive the controller's knowledge of it.
void TDLLMTCtrller::FreeRejectedForm()
{
    TfrmRadical* rejected = std::exchange(Form, nullptr);
    rejected->Free();
}

void TDLLMTCtrller::HookForm()
{
    Hook(Form->OnShow, SavedOnShow, TNotifyEvent(Method(this, &TDLLMTCtrller::DoFormShow)));
    Hook(Form->OnHide, SavedOnHide, TNotifyEvent(Method(this, &TDLLMTCtrller::DoFormHide)));
    Hook(Form->OnDestroy, SavedOnDestroy, TNotifyEvent(Method(this, &TDLLMTCtrller::DoFormDestroy)));
    Hook(Form->OnClose, SavedOnClose, TCloseEvent(Method(this, &TDLLMTCtrller::DoFormClose)));
}

Integer TDLLMTCtrller::CreateForm(Variant Params)
{
    if (!Form) {
        NewForm();
        try {
            CheckHostVersion();
        } catch (...) {
            FreeRejectedForm();
            throw;
        }
        Form->Brokers->HostObject = HostApp;
        DoFormCreated();
    }
    HookForm();
    return Form->Initialize(Params) ? 0 : -1;
}

Integer TDLLMTCtrller::SetStartKey(Variant Params)
{
    if (!Form || Params.IsNull() || !Params.IsArray())
        return -1;
    try {
        const Variant key = Params.Get({1});
        if (key.IsArray()) {
            AnsiString text = key.Get({0}).AsString();
            Variant value = key.Get({1});
            Form->StartKey = std::move(text);
            Form->StartKeyValue = std::move(value);
        } else {
            Form->StartKey = key.AsString();
        }
    } catch (const std::exception&) {
        return -1;
    }
    return 0;
}

Integer TDLLMTCtrller::SetStartMode(Integer Mode, Integer Rights, Variant Param)
{
    if (!Form)
        return -1;
    Form->OperationMask = ApplyHostRights(Form->OperationMask, Rights);
    Form->RefreshToolbar();
    Form->OpenMode = HostModeToOpenMode(Mode);
    if (HostModeTakesValues(Mode))
        Form->HostValues = Param;
    return 0;
}

void TDLLMTCtrller::ShowFormModal(OleVariant& Result)
{
    if (!Form)
        return;
    Form->ShowModal();
    if (Form)
        Result = Form->ReturnValue;
    CloseForm(false);
}

void TDLLMTCtrller::CloseForm(bool Silent)
{
    if (!Form || Form->ComponentState().Contains(csDestroying))
        return;
    TfrmRadical* form = Form;
    // The form goes whatever its close handlers do, and the controller forgets it even when its own
    // destroy handler was never installed.
    struct TFreeForm {
        TDLLMTCtrller* Controller;
        TfrmRadical* Form;
        ~TFreeForm()
        {
            Form->Free();
            if (Controller->Form == Form)
                Controller->Form = nullptr;
        }
    } freeForm{this, form};
    if (!Silent) {
        TCloseAction action = caNone;
        DoFormClose(form, action);
    }
}

Integer TDLLMTCtrller::GetConnectionInfo(OleVariant& Info)
{
    if (!Form)
        return -1;
    const TBrokers* brokers = Form->Brokers;
    Info = VarArrayOf({brokers->UserID, brokers->CompanyID, brokers->ProgramID, brokers->ProgramCaption});
    return 0;
}

bool TDLLMTCtrller::IsFormFreed()
{
    return Form == nullptr;
}

void TDLLMTCtrller::DoFormShow(TObject* Sender)
{
    SavedOnShow(Sender);
    TDLLBaseController::DoFormShow(Sender);
}

void TDLLMTCtrller::DoFormHide(TObject* Sender)
{
    SavedOnHide(Sender);
    TDLLBaseController::DoFormHide(Sender);
}

void TDLLMTCtrller::DoFormDestroy(TObject* Sender)
{
    if (Form) {
        ResultCode = Form->CloseResult;
        ResultValue = Form->ReturnValue;
        SavedOnDestroy(Sender);
        TDLLBaseController::DoFormDestroy(Sender);
    }
    Form = nullptr;
}

void TDLLMTCtrller::DoFormClose(TObject* Sender, TCloseAction& Action)
{
    SavedOnClose(Sender, Action);
    TDLLBaseController::DoFormClose(Sender, Action);
}
