#include "services/host/HostObject.h"

#include "foundation/LanguageController.h"
#include "foundation/TarvenorINI.h"
#include "services/host/CounterService.h"
#include "services/host/FormImages.h"
#include "services/host/PickService.h"
#include "services/host/PrintService.h"
#include "services/host/ValidatorService.h"
#include "services/host/VariantText.h"
#include "services/setup/LanguagePackages.h"

THostObject::~THostObject() = default;

THostObject::THostObject(std::shared_ptr<THostServices> Services)
    : m_services(std::move(Services)), m_dependencyVersion(HostVersion),
      m_validator(MakeAutoObject<TValidatorService>(m_services)),
      m_pickWindow(MakeAutoObject<TPickWindowService>(m_services)),
      m_counter(MakeAutoObject<TCounterService>(m_services)),
      m_messageCentre(std::make_unique<TMessageCentre>(*m_services)),
      m_print(std::make_unique<TPrintService>(*m_services))
{
}

const TDispatchTable& THostObject::DispatchTable() const
{
    static const TDispatchTable table =
        TDispatchTableOf<THostObject>(&TAutoObject::DispatchTable())
            .Property("DependencyVersion", &THostObject::DependencyVersion,
                      [](THostObject& self, TDispParams& params) {
                          params.CheckCount(1, "DependencyVersion");
                          self.SetDependencyVersion(params[0].AsInteger());
                      })
            .Property("Com_Validator", &THostObject::ComValidator)
            .Property("Com_Tebrol", &THostObject::ComTebrol)
            .Property("Com_Counter", &THostObject::ComCounter)
            .Method("GetMessage", &THostObject::GetMessage)
            .Method("ExecWork", &THostObject::ExecWork)
            .Method("CallHelp", &THostObject::CallHelp);
    return table;
}

AnsiString THostObject::GetMessage(const Variant& Kind, const Variant& Code)
{
    AnsiString kind = UpperCase(Trim(VarToStr(Kind)));
    if (kind == "T")
        kind = "E";
    auto query = m_services->Database().System().Prepare("SELECT MI003 FROM VKTMI WHERE MI001 = ? AND MI002 = ?");
    const AnsiString code = Trim(VarToStr(Code));
    query->BindAll({kind, code});
    const AnsiString text = query->Step() ? query->AsText(0) : AnsiString();
    // A BIG5 interface converts the GB text itself; any other interface reads its language's package.
    if (TTarvenorIniC().UICodePage == "950")
        return text;
    return GetLanguageMessage(dtClient, HostMessagePackage, kind + code, text);
}

Integer THostObject::ExecWork(Variant& Who, Variant& Params, Variant& Options, Variant& Mode, Variant& Result)
{
    const TExecWorkCall call{Who, Params, Options, Mode.AsInteger()};
    Integer answer = ExecWorkAnswer;
    TFormImageRequest images;
    TPrintRequest print;
    if (OnExecWork)
        answer = OnExecWork(call, Result);
    else if (ReadFormImageRequest(Who, Options, images))
        answer = RenderFormImages(m_services->Database(), images);
    else {
        // A print is carried out here; its answer stays the one any call gets (the module does not use it).
        if (ReadPrintRequest(Who, Options, print))
            m_print->Run(print);
        if (AnswerFromDataRoot) {
            answer = DataRootAnswer(call);
            if (answer == 0 && OnStartProgram && IsProgramStart(call))
                answer = OnStartProgram(call);
        } else
            Result = ExecWorkResult;
    }
    m_services->Log("ExecWork who=" + DescribeVariant(Who) + " params=" + DescribeVariant(Params) +
                    " options=" + DescribeVariant(Options) + " mode=" + IntToStr(call.Mode) + " -> " +
                    IntToStr(answer));
    return answer;
}

namespace {

constexpr Integer kStartMode = 2;
constexpr Integer kPrintOption = 6;
constexpr Integer kNoProgram = -1;
constexpr Integer kNoRights = -5;
const char* const kMessageProgram = "KEPI05";

Variant ElementOf(const Variant& array, Integer index)
{
    const std::vector<Variant> items = VariantElements(array);
    return index < Integer(items.size()) ? items[std::size_t(index)] : Variant();
}

} // namespace

Variant TExecWorkCall::WhoElement(Integer Index) const
{
    return ElementOf(Who, Index);
}

bool THostObject::IsProgramStart(const TExecWorkCall& Call)
{
    const Variant kind = ElementOf(Call.Options, 0);
    const bool print = VarIsNumeric(kind) && kind.AsInteger() == kPrintOption;
    const AnsiString program = Call.Program();
    return !print && Call.Mode == kStartMode && !SameText(program, kMessageProgram);
}

Integer THostObject::DataRootAnswer(const TExecWorkCall& Call)
{
    if (!IsProgramStart(Call))
        return 0;
    const AnsiString program = Call.Program();
    auto known = m_services->Database().System().Prepare("SELECT 1 FROM ZEBMB WHERE MB001 = ?");
    known->BindAll({program});
    if (!known->Step())
        return kNoProgram;
    auto rights = m_services->Database().System().Prepare(
        "SELECT 1 FROM VKTME WHERE ME001 = ? AND ME002 = ? AND COALESCE(ME003, '') <> ''");
    rights->BindAll({Trim(VarToStr(Call.WhoElement(0))), program});
    return rights->Step() ? 0 : kNoRights;
}

void THostObject::CallHelp(const Variant& Topic)
{
    m_services->Log("CallHelp " + DescribeVariant(Topic));
    if (OnCallHelp)
        OnCallHelp(Topic);
}
