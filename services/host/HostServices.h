// What the host object and its service objects share: the data root's databases, the source of answers for
// pick windows when none can be shown, and the host's event log.
#pragma once

#include "services/host/HostDatabase.h"
#include "services/host/PickAnswers.h"

#include <functional>
#include <memory>

class THostServices {
public:
    THostServices();

    THostDatabase& Database() { return m_database; }

    // The answer source of the pick windows: the own queue unless another was set (nullptr: the queue again).
    IPickAnswerSource& Answers() const;
    void SetAnswers(std::shared_ptr<IPickAnswerSource> Source);
    TPickAnswerQueue& AnswerQueue() { return *m_queue; }

    // One event of the host's log, in the system's code page; passed on to OnLog when assigned.
    void Log(const AnsiString& Line) const;
    std::function<void(const AnsiString& Line)> OnLog;

private:
    THostDatabase m_database;
    std::shared_ptr<TPickAnswerQueue> m_queue;
    std::shared_ptr<IPickAnswerSource> m_answers;
};
