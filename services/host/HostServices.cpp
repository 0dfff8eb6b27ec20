#include "services/host/HostServices.h"

THostServices::THostServices() : m_queue(std::make_shared<TPickAnswerQueue>()), m_answers(m_queue) {}

IPickAnswerSource& THostServices::Answers() const { return *m_answers; }

void THostServices::SetAnswers(std::shared_ptr<IPickAnswerSource> Source)
{
    if (!Source)
        Source = m_queue;
    m_answers = std::move(Source);
}

void THostServices::Log(const AnsiString& Line) const
{
    if (OnLog)
        OnLog(Line);
}
