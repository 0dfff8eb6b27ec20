#include "services/host/PickService.h"

#include "platform/rtl/DateUtils.h"
#include "services/host/ArithmeticExpression.h"
#include "services/host/VariantText.h"

#include <algorithm>

namespace {

bool IsCancel(const Variant& answer) { return answer.IsEmpty() || answer.IsNull(); }

// An element of a request array, Unassigned past its end.
Variant Element(const Variant& array, Integer index)
{
    if (!VarIsArray(array) || VarArrayDimCount(array) != 1 || index < VarArrayLowBound(array) ||
        index > VarArrayHighBound(array))
        return Variant();
    return array[index];
}

bool IsDateText(const AnsiString& text)
{
    if (text.size() != 8 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    TDateTime date;
    return TryEncodeDate(StrToInt(text.substr(0, 4)), StrToInt(text.substr(4, 2)), StrToInt(text.substr(6, 2)), date);
}

} // namespace

TPickWindowService::TPickWindowService(std::shared_ptr<THostServices> Services) : m_services(std::move(Services)) {}

const TDispatchTable& TPickWindowService::DispatchTable() const
{
    static const TDispatchTable table = TDispatchTableOf<TPickWindowService>(&TAutoObject::DispatchTable())
                                            .Method("F2GetData", &TPickWindowService::F2GetData)
                                            .Method("ShowInputDay", &TPickWindowService::ShowInputDay)
                                            .Method("GetPhrase2", &TPickWindowService::GetPhrase2)
                                            .Method("ShowCharaters", &TPickWindowService::ShowCharaters)
                                            .Method("GetCalcValue", &TPickWindowService::GetCalcValue);
    return table;
}

Variant TPickWindowService::Ask(const TPickPrompt& Prompt, const AnsiString& Shown)
{
    const Variant answer = m_services->Answers().Answer(Prompt);
    m_services->Log(AnsiString("Pick ") + PickKindName(Prompt.Kind) + " " + Shown + " -> " + DescribeVariant(answer));
    return answer;
}

Variant TPickWindowService::F2GetData(Variant& Request)
{
    TPickPrompt prompt;
    prompt.Kind = TPickKind::Row;
    prompt.Text = VarToStrDef(Element(Request, 4), "");
    prompt.Request = Request;
    const Variant shown = VarArrayOf({Element(Request, 0), Element(Request, 1), Element(Request, 2), prompt.Text});
    const Variant answer = Ask(prompt, DescribeVariant(shown));
    if (IsCancel(answer))
        return Variant();
    const Variant row = VarIsArray(answer) ? answer : VarArrayOf({answer});
    return VarIsArray(Element(row, 0)) ? row : VarArrayOf({row});
}

AnsiString TPickWindowService::ShowInputDay(const Variant& Params)
{
    TPickPrompt prompt;
    prompt.Kind = TPickKind::Date;
    prompt.Text = VarToStrDef(Element(Params, 1), "");
    prompt.Request = Params;
    const Variant answer = Ask(prompt, DescribeVariant(prompt.Text));
    if (IsCancel(answer))
        return AnsiString();
    const AnsiString date = Trim(VarToStr(answer));
    if (!IsDateText(date))
        throw EOleError("The date window's answer \"" + date + "\" is no date YYYYMMDD");
    return date;
}

std::vector<AnsiString> TPickWindowService::Phrases(const AnsiString& User, const AnsiString& Company)
{
    auto query = m_services->Database().System().Prepare(
        "SELECT MJ004 FROM VKTMJ WHERE MJ001 IN (?, '****') AND MJ002 IN (?, '') "
        "ORDER BY CASE WHEN MJ001 = '****' THEN 1 ELSE 0 END, CASE WHEN MJ002 = '' THEN 1 ELSE 0 END, MJ003");
    query->BindAll({Company, User});
    std::vector<AnsiString> phrases;
    while (query->Step())
        phrases.push_back(query->AsText(0));
    return phrases;
}

Integer TPickWindowService::GetPhrase2(const Variant& User, const Variant& Company, const Variant&, Variant& Text)
{
    TPickPrompt prompt;
    prompt.Kind = TPickKind::Phrase;
    prompt.Text = VarToStr(Text);
    prompt.Choices = Phrases(VarToStr(User), VarToStr(Company));
    const Variant answer = Ask(prompt, DescribeVariant(prompt.Text) + " of " + IntToStr(Int64(prompt.Choices.size())));
    if (IsCancel(answer))
        return -1;
    if (VarIsOrdinal(answer) && !VarIsType(answer, varBoolean)) {
        const Integer index = answer.AsInteger();
        if (index < 0 || index >= Integer(prompt.Choices.size()))
            throw EOleError("The phrase window offers no phrase " + IntToStr(index));
        Text = prompt.Choices[std::size_t(index)];
    } else {
        Text = VarToStr(answer);
    }
    return 0;
}

Variant TPickWindowService::ShowCharaters(const Variant&, const Variant&, Variant& Mode, const Variant&, const Variant&)
{
    TPickPrompt prompt;
    prompt.Kind = TPickKind::Characters;
    prompt.Request = Mode;
    const Variant answer = Ask(prompt, "mode " + VarToStr(Mode));
    if (IsCancel(answer))
        return Variant();
    return VarArrayOf({VarToStr(answer)});
}

AnsiString TPickWindowService::GetCalcValue(Variant& Expression, const Variant&)
{
    TPickPrompt prompt;
    prompt.Kind = TPickKind::Calculation;
    prompt.Text = VarToStr(Expression);
    const Variant answer = Ask(prompt, DescribeVariant(prompt.Text));
    if (IsCancel(answer))
        return AnsiString();
    const AnsiString confirmed = VarToStr(answer);
    double value = 0;
    if (!TryEvaluateArithmetic(confirmed, value)) {
        m_services->Log("Pick GetCalcValue refused " + DescribeVariant(confirmed));
        return AnsiString();
    }
    Expression = confirmed;
    return FloatToStr(value);
}
