// The host's automation object, as ParvikWorkCenter hands it to a module's controller: its version, its three
// service objects, the message texts, program starts and help. Its calls to ExecWork and CallHelp go to the
// host's event log:
//   ExecWork who=<who> params=<params> options=<options> mode=<mode> -> <answer>
//   CallHelp <topic>
// (values as DescribeVariant writes them).
//
// ExecWork carries four requests: a program start (mode 2, who [user, company, program id, window]), a print
// (options [6, 0, print parameters, voucher format], carried out by PrintService.h), the page images of a printed form (options [11, 0, request], rendered by
// FormImages.h unless OnExecWork decides) and the message program's link (who [user, company, "KEPI05"]). A host
// that answers from the data root (AnswerFromDataRoot) refuses the start of a program the data root does not
// know with -1 and of one the user has no rights to with -5, and accepts prints and links with 0; a start it
// accepts goes on to OnStartProgram, which opens the program and answers for it.
#pragma once

#include "platform/com/AutoObject.h"
#include "platform/rtl/SysUtils.h"
#include "services/host/HostServices.h"
#include "services/host/MessageCentre.h"

#include <functional>
#include <memory>

inline constexpr Integer HostVersion = 8000; // the version the module accepts

// One program start asked of the host.
struct TExecWorkCall {
    Variant Who;     // [user, company, program id, window handle]
    Variant Params;
    Variant Options; // [kind, flags, print parameters]
    Integer Mode = 0;

    // An element of Who (Unassigned past its end), and the program id in it, trimmed.
    Variant WhoElement(Integer Index) const;
    AnsiString Program() const { return Trim(VarToStr(WhoElement(2))); }
};

class TPrintService;

class THostObject : public TAutoObject {
public:
    explicit THostObject(std::shared_ptr<THostServices> Services = std::make_shared<THostServices>());
    ~THostObject() override;

    THostServices& Services() const { return *m_services; }
    // The launcher's message centre window, which takes the links documents hand it.
    const TMessageCentre& MessageCentre() const { return *m_messageCentre; }
    // The print engine of print requests (PrintService.h).
    TPrintService& PrintService() const { return *m_print; }

    Integer DependencyVersion() const { return m_dependencyVersion; }
    void SetDependencyVersion(Integer Value) { m_dependencyVersion = Value; }
    Variant ComValidator() const { return Variant(m_validator); }
    Variant ComTebrol() const { return Variant(m_pickWindow); }
    Variant ComCounter() const { return Variant(m_counter); }

    // The text of a coded message by kind letter and six-digit code; kind "T" takes the text of "E". Empty
    // for a message the data root does not know.
    AnsiString GetMessage(const Variant& Kind, const Variant& Code);
    // Starts a program: OnExecWork decides when assigned, else the answer is ExecWorkAnswer and Result becomes
    // ExecWorkResult.
    Integer ExecWork(Variant& Who, Variant& Params, Variant& Options, Variant& Mode, Variant& Result);
    void CallHelp(const Variant& Topic);

    // The answer a start from the data root would get; 0 for prints and links.
    Integer DataRootAnswer(const TExecWorkCall& Call);
    // Whether the call starts a program (not a print, form images or the message program's link).
    static bool IsProgramStart(const TExecWorkCall& Call);

    Integer ExecWorkAnswer = 0;
    Variant ExecWorkResult;
    // Answer ExecWork by DataRootAnswer instead of ExecWorkAnswer (OnExecWork still decides when assigned).
    bool AnswerFromDataRoot = false;
    std::function<Integer(const TExecWorkCall& Call, Variant& Result)> OnExecWork;
    // Opens a program the data root lets the user start (answering from the data root); its answer is ExecWork's.
    std::function<Integer(const TExecWorkCall& Call)> OnStartProgram;
    std::function<void(const Variant& Topic)> OnCallHelp;

protected:
    const TDispatchTable& DispatchTable() const override;

private:
    std::shared_ptr<THostServices> m_services;
    Integer m_dependencyVersion;
    DispatchPtr m_validator;
    DispatchPtr m_pickWindow;
    DispatchPtr m_counter;
    std::unique_ptr<TMessageCentre> m_messageCentre;
    std::unique_ptr<TPrintService> m_print;
};
