// The host's pick-window object ("Com_Tebrol"): the look-up list of F2, the date input, the common phrases,
// the special characters and the calculator. Without a display each window asks the answer source of the
// host's services (PickAnswers.h) and logs "Pick <member> <what it showed> -> <answer>".
#pragma once

#include "platform/com/AutoObject.h"
#include "services/host/HostServices.h"

#include <memory>
#include <vector>

class TPickWindowService : public TAutoObject {
public:
    explicit TPickWindowService(std::shared_ptr<THostServices> Services);

    // The look-up list for a 19-element request: [chosen row] (an array holding the row's array), or
    // Unassigned when cancelled.
    Variant F2GetData(Variant& Request);
    // [flag, start date "YYYYMMDD", database]: the chosen date "YYYYMMDD", empty when cancelled.
    AnsiString ShowInputDay(const Variant& Params);
    // The phrases of the user and company: Text := the chosen phrase and 0, or -1 when cancelled.
    Integer GetPhrase2(const Variant& User, const Variant& Company, const Variant& Window, Variant& Text);
    // [characters], or Unassigned when cancelled.
    Variant ShowCharaters(const Variant& User, const Variant& Company, Variant& Mode, const Variant& Flag,
                          const Variant& Window);
    // The value of the confirmed expression as text, which Expression then holds; empty when cancelled or
    // when the expression is no arithmetic (ArithmeticExpression.h).
    AnsiString GetCalcValue(Variant& Expression, const Variant& Window);

    // Common phrases for a user of a company: the company's own before those of every company ("****"), the
    // user's own before those of every user, then in their order.
    std::vector<AnsiString> Phrases(const AnsiString& User, const AnsiString& Company);

protected:
    const TDispatchTable& DispatchTable() const override;

private:
    Variant Ask(const TPickPrompt& Prompt, const AnsiString& Shown);

    std::shared_ptr<THostServices> m_services;
};
