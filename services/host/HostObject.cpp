#include "services/host/HostObject.h"

#include "services/host/CounterService.h"
#include "services/host/PickService.h"
#include "services/host/ValidatorService.h"
#include "services/host/VariantText.h"

THostObject::THostObject(std::shared_ptr<THostServices> Services)
    : m_services(std::move(Services)), m_dependencyVersion(HostVersion),
      m_validator(MakeAutoObject<TValidatorService>(m_services)),
      m_pickWindow(MakeAutoObject<TPickWindowService>(m_services)),
      m_counter(MakeAutoObject<TCounterService>(m_services))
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
    query->BindAll({kind, Trim(VarToStr(Code))});
    return query->Step() ? query->AsText(0) : AnsiString();
}

Integer THostObject::ExecWork(Variant& Who, Variant& Params, Variant& Options, Variant& Mode, Variant& Result)
{
    const TExecWorkCall call{Who, Params, Options, Mode.AsInteger()};
    Integer answer = ExecWorkAnswer;
    if (OnExecWork)
        answer = OnExecWork(call, Result);
    else
        Result = ExecWorkResult;
    m_services->Log("ExecWork who=" + DescribeVariant(Who) + " params=" + DescribeVariant(Params) +
                    " options=" + DescribeVariant(Options) + " mode=" + IntToStr(call.Mode) + " -> " +
                    IntToStr(answer));
    return answer;
}

void THostObject::CallHelp(const Variant& Topic)
{
    m_services->Log("CallHelp " + DescribeVariant(Topic));
    if (OnCallHelp)
        OnCallHelp(Topic);
}
