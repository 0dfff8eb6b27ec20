#include "services/host/PickAnswers.h"

const char* PickKindName(TPickKind Kind)
{
    switch (Kind) {
    case TPickKind::Row: return "F2GetData";
    case TPickKind::Date: return "ShowInputDay";
    case TPickKind::Phrase: return "GetPhrase2";
    case TPickKind::Characters: return "ShowCharaters";
    case TPickKind::Calculation: return "GetCalcValue";
    }
    return "";
}

void TPickAnswerQueue::Push(TPickKind Kind, const Variant& Answer) { m_answers[Kind].push_back(Answer); }

void TPickAnswerQueue::Clear()
{
    m_answers.clear();
    Prompts.clear();
}

std::size_t TPickAnswerQueue::Pending(TPickKind Kind) const
{
    const auto found = m_answers.find(Kind);
    return found == m_answers.end() ? 0 : found->second.size();
}

Variant TPickAnswerQueue::Answer(const TPickPrompt& Prompt)
{
    Prompts.push_back(Prompt);
    auto& queue = m_answers[Prompt.Kind];
    if (queue.empty())
        return Prompt.Kind == TPickKind::Calculation ? Variant(Prompt.Text) : Variant();
    Variant answer = queue.front();
    queue.pop_front();
    return answer;
}
