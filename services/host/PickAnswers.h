// Who answers the host's pick windows when none can be shown: a replaceable answer source. A script of user
// actions implements it; tests queue answers in a TPickAnswerQueue. Every window kind asks with a prompt
// saying what the window would show and takes the answer as a Variant, Unassigned or Null meaning that the
// user cancelled.
#pragma once

#include "platform/rtl/Variants.h"

#include <deque>
#include <map>
#include <vector>

enum class TPickKind {
    Row,        // "F2GetData": answer the chosen row, an array of its values (or a lone value)
    Date,       // "ShowInputDay": answer the date as "YYYYMMDD"
    Phrase,     // "GetPhrase2": answer the phrase, or its index (from 0) among Choices
    Characters, // "ShowCharaters": answer the characters
    Calculation // "GetCalcValue": answer the expression to evaluate (the given one, or another)
};

const char* PickKindName(TPickKind Kind);

// What a pick window would have shown.
struct TPickPrompt {
    TPickKind Kind = TPickKind::Row;
    AnsiString Text;                 // the text it starts with: key text, date, phrase field, expression
    std::vector<AnsiString> Choices; // the phrases offered
    Variant Request;                 // the look-up request as the module sent it
};

class IPickAnswerSource {
public:
    virtual ~IPickAnswerSource() = default;
    virtual Variant Answer(const TPickPrompt& Prompt) = 0;
};

// Answers queued per window kind, taken oldest first. With nothing queued the user cancels, except at the
// calculator, where the given expression is confirmed as it stands.
class TPickAnswerQueue : public IPickAnswerSource {
public:
    void Push(TPickKind Kind, const Variant& Answer);
    void Clear();
    // How many answers of Kind are still waiting.
    std::size_t Pending(TPickKind Kind) const;

    Variant Answer(const TPickPrompt& Prompt) override;

    // Every prompt answered, in order.
    std::vector<TPickPrompt> Prompts;

private:
    std::map<TPickKind, std::deque<Variant>> m_answers;
};
