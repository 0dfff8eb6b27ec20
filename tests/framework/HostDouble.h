// The host application as a module sees it through automation, for tests: a host object with its validator,
// pick-window and counter objects that answer from values the test sets and record what they are asked.
#pragma once

#include "platform/com/AutoObject.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variants.h"

#include <map>
#include <utility>
#include <vector>

// Test doubles for the automation objects a module reaches through its host. A call arrives by
// name, the dispatch table of the class leads it to a C++ method, and that method records its
// arguments and answers from public fields the test has set. THostDouble is the entry: it hands
// out the counter, the validator and the pick window as properties. The test keeps plain pointers
// to the same objects, so it can set answers before a call and read the records after it.
class TCounterDouble : public TAutoObject {
public:
    std::vector<std::pair<AnsiString, AnsiString>> SysInfo; // parameter names and values
    std::map<AnsiString, Variant> Answers;                   // by service name
    std::vector<AnsiString> Services;                        // services asked, in order
    Variant LastParams;
    Variant LastCompany;

    // The request is recorded before the lookup, so a service without an answer still shows up in
    // Services; its caller gets an empty Variant.
    Variant GetCounter(Variant& service, Variant& params, const Variant& company)
    {
        Services.push_back(service.AsString());
        LastParams = params;
        LastCompany = company;
        const auto found = Answers.find(service.AsString());
        return found == Answers.end() ? Variant() : found->second;
    }

    Variant GetSysInfo(Variant& company)
    {
        LastCompany = company;
        // Without parameters the upper bound below would be -1, so the answer is an empty Variant
        // instead of an array.
        if (SysInfo.empty())
            return Variant();
        // The array has two rows, names in row 0 and values in row 1, with one column per
        // parameter. Two parameters give the bounds 0..1 and 0..1, and the second value stands at
        // {1, 1}.
        Variant answer = VarArrayCreate({0, 1, 0, Integer(SysInfo.size()) - 1}, varVariant);
        for (size_t i = 0; i < SysInfo.size(); ++i) {
            answer.Put({0, Integer(i)}, SysInfo[i].first);
            answer.Put({1, Integer(i)}, SysInfo[i].second);
        }
        return answer;
    }

protected:
    const TDispatchTable& DispatchTable() const override
    {
        // The table is built once and shared by the instances. It extends the base class's table,
        // and its strings are the names callers must use.
        static const TDispatchTable table = TDispatchTableOf<TCounterDouble>(&TAutoObject::DispatchTable())
                                                .Method("GETCOUNTER", &TCounterDouble::GetCounter)
                                                .Method("GetSysInfo", &TCounterDouble::GetSysInfo);
        return table;
    }
};

// Answers record checks from Records and number requests from NextNumber, and keeps the values it
// was asked with.
class TValidatorDouble : public TAutoObject {
public:
    Variant BaseLimitedValue;
    std::map<AnsiString, Variant> Records; // "TABLE/CODE" -> the row CheckValue answers
    std::vector<Variant> AskedValues;
    // This is only what QueryMaxSeq returns; NextNumber is handed out even when it is false.
    bool NumberFound = true;
    AnsiString NextNumber = "0001";
    Variant NumberValues;
    Variant NumberProgram;

    Variant BaseLimited() const { return BaseLimitedValue; }
    void SetBaseLimited(const Variant& value) { BaseLimitedValue = value; }

    // Table "T1" and code "A" look up the key "T1/A". The values are recorded before the lookup,
    // so misses count too. On a miss the answer is false and result stays as the caller passed it.
    bool CheckValue(const Variant& table, const Variant& code, Variant&, Variant& values, Variant& result)
    {
        AskedValues.push_back(values);
        const auto found = Records.find(table.AsString() + "/" + code.AsString());
        if (found == Records.end())
            return false;
        result = found->second;
        return true;
    }

    bool QueryMaxSeq(Variant&, Variant&, Variant& values, Variant&, Variant& program, Variant&, Variant& number)
    {
        NumberValues = values;
        NumberProgram = program;
        number = NextNumber;
        return NumberFound;
    }

protected:
    const TDispatchTable& DispatchTable() const override
    {
        // CheckValue and QueryData lead to the same method, so both read Records and both add to
        // AskedValues.
        static const TDispatchTable table =
            TDispatchTableOf<TValidatorDouble>(&TAutoObject::DispatchTable())
                .Property("BaseLimited", &TValidatorDouble::BaseLimited, &TValidatorDouble::SetBaseLimited)
                .Method("CheckValue", &TValidatorDouble::CheckValue)
                .Method("QueryData", &TValidatorDouble::CheckValue)
                .Method("QueryMaxSeq", &TValidatorDouble::QueryMaxSeq);
        return table;
    }
};

// It adds no names to the base dispatch table, so the object is there but has no pick windows to
// call.
class TPickWindowDouble : public TAutoObject {
};

class THostDouble : public TAutoObject {
public:
    // Members are initialised in the order of their declaration, not of this list. The plain
    // pointers are declared above the counted ones, which are built from them; moving the counted
    // ones up would read pointers not yet set.
    THostDouble()
        : Counter(new TCounterDouble), Validator(new TValidatorDouble), PickWindow(new TPickWindowDouble),
          m_counter(Counter), m_validator(Validator), m_pickWindow(PickWindow)
    {
    }

    // The Variant owns the host and the plain pointer only looks at it, so a test must keep the
    // Variant, or a copy of it, for as long as it uses the pointer.
    static std::pair<Variant, THostDouble*> Make()
    {
        auto* host = new THostDouble;
        return {Variant(DispatchPtr(host)), host};
    }

    Integer Version = 8000;
    std::map<AnsiString, AnsiString> Messages; // "E/000038" -> text; others answer "kind/code"
    // ExecWork adds one entry to each of its three lists, so equal indexes in ExecWorkWho,
    // ExecWorkParams and ExecWorkOptions belong to the same call.
    std::vector<Variant> HelpCalls;
    std::vector<Variant> ExecWorkWho;
    std::vector<Variant> ExecWorkParams;
    std::vector<Variant> ExecWorkOptions;
    Integer ExecWorkAnswer = 0;
    Integer Connects = 0;
    // Makes reading the counter, validator and pick-window properties throw; messages, help,
    // Connect and ExecWork go on working.
    bool FailServices = false;
    TCounterDouble* Counter;
    TValidatorDouble* Validator;
    TPickWindowDouble* PickWindow;

    Variant DependencyVersion() { return Version; }
    // A message without a text answers its own key, so a test can check which message was asked
    // for without setting one.
    Variant GetMessage(const Variant& kind, const Variant& code)
    {
        const AnsiString key = kind.AsString() + "/" + code.AsString();
        const auto found = Messages.find(key);
        return found == Messages.end() ? key : found->second;
    }
    Variant ComCounter() { return Service(m_counter); }
    Variant ComValidator() { return Service(m_validator); }
    Variant ComTebrol() { return Service(m_pickWindow); }
    void CallHelp(const Variant& topic) { HelpCalls.push_back(topic); }
    void Connect() { ++Connects; }
    // The result is "done" whatever ExecWorkAnswer holds, so a refusal shows in the returned
    // number alone.
    Integer ExecWork(Variant& who, Variant& params, Variant& options, Variant&, Variant& result)
    {
        ExecWorkWho.push_back(who);
        ExecWorkParams.push_back(params);
        ExecWorkOptions.push_back(options);
        result = "done";
        return ExecWorkAnswer;
    }

protected:
    const TDispatchTable& DispatchTable() const override
    {
        static const TDispatchTable table = TDispatchTableOf<THostDouble>(&TAutoObject::DispatchTable())
                                                .Method("DependencyVersion", &THostDouble::DependencyVersion)
                                                .Method("GetMessage", &THostDouble::GetMessage)
                                                .Property("Com_Counter", &THostDouble::ComCounter)
                                                .Property("Com_Validator", &THostDouble::ComValidator)
                                                .Property("Com_Tebrol", &THostDouble::ComTebrol)
                                                .Method("CallHelp", &THostDouble::CallHelp)
                                                .Method("Connect", &THostDouble::Connect)
                                                .Method("ExecWork", &THostDouble::ExecWork);
        return table;
    }

private:
    // The three service properties come through here, which lets one flag fail them together.
    Variant Service(const DispatchPtr& object)
    {
        if (FailServices)
            throw Exception("service unavailable");
        return Variant(object);
    }

    // These references keep the three objects alive for as long as the host lives; the public
    // pointers do not count.
    DispatchPtr m_counter;
    DispatchPtr m_validator;
    DispatchPtr m_pickWindow;
};

// A host built before the version test existed: it has no "DependencyVersion".
class TOldHostDouble : public TAutoObject {
public:
    Variant GetMessage(const Variant& kind, const Variant& code) { return kind.AsString() + "/" + code.AsString(); }

protected:
    const TDispatchTable& DispatchTable() const override
    {
        // Asking this object for its version fails at the name lookup, before any method runs.
        static const TDispatchTable table = TDispatchTableOf<TOldHostDouble>(&TAutoObject::DispatchTable())
                                                .Method("GetMessage", &TOldHostDouble::GetMessage);
        return table;
    }
};
