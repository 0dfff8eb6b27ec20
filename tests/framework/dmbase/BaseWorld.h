// A base data module on its own, linked to a scripted host: the validator answers the column precisions, the
// counter the currency table, and cdsBody1 holds one inspection range (ML001, ML002, ML003, currency CURR,
// money AMOUNT) as a program's data module declares it.
#pragma once

#include "../FrameworkFixture.h"
#include "../HostDouble.h"

#include "framework/data/BaseCD.h"
#include "framework/host/Brokers.h"
#include "platform/com/AutoObject.h"
#include "platform/data/DBClient.h"
#include "platform/data/wwClient.h"

#include <memory>

// A counter whose every request fails, as a dead gateway does.
class TFailingCounter : public TAutoObject {
public:
    Integer Calls = 0;
    Variant GetCounter(Variant&, Variant&, const Variant&)
    {
        // Counted before the exception, so a test can tell how often the counter was tried
        // although no call succeeds.
        ++Calls;
        throw Exception("counter gateway down");
    }

protected:
    const TDispatchTable& DispatchTable() const override
    {
        static const TDispatchTable table = TDispatchTableOf<TFailingCounter>(&TAutoObject::DispatchTable())
                                                .Method("GETCOUNTER", &TFailingCounter::GetCounter);
        return table;
    }
};

// Creates a field the way a form's declaration would; the owner passed in is its component owner.
// The dataset must already have its name, because the field's component name is built from it:
// cdsBody1 and CURR give cdsBody1CURR, the name that currency lists refer to.
template <class T>
T* AddField(TDataSet* dataSet, TComponent* owner, const AnsiString& name, Integer size = 0)
{
    auto* field = new T(owner);
    field->SetFieldName(name);
    field->SetName(dataSet->Name() + name);
    // Zero stands for no size given and leaves the field type's own default.
    if (size > 0)
        field->SetSize(size);
    // Attached last, once name and size are set. Callers add all fields before CreateDataSet,
    // which builds the columns from them.
    field->SetDataSet(dataSet);
    return field;
}

class BaseModuleTest : public FrameworkTest {
protected:
    void SetUp() override
    {
        FrameworkTest::SetUp();
        // Make returns the same host twice: as a variant that holds the reference, and as a plain
        // pointer for scripting its answers.
        auto [object, host] = THostDouble::Make();
        m_hostObject = object;
        Host = host;
        Host->Messages["E/100280"] = "%s 不可大于 %s!";
        Host->Messages["E/100288"] = "%s 不可小于 %s!";
        Host->Messages["E/000032"] = "%s";
        // The brokers come before the data module, which keeps a plain pointer to them.
        m_brokers.reset(TBrokers::Create(nullptr));
        B().HostObject = m_hostObject;
        B().ProgramID = "YRUK27";
        B().CompanyID = "KYU";
        B().Database = "KYUDB";
        B().Validator = Host->ComValidator();
        B().Counter = Host->ComCounter();
        m_dm.reset(TdmBase::Create(nullptr));
        Dm().Brokers = &B();

        cdsBody1 = TClientDataSet::Create(&Dm());
        cdsBody1->SetName("cdsBody1");
        ML001 = AddField<TStringField>(cdsBody1, &Dm(), "ML001", 2);
        ML002 = AddField<TFloatField>(cdsBody1, &Dm(), "ML002");
        ML003 = AddField<TFloatField>(cdsBody1, &Dm(), "ML003");
        // The range messages put this label into their first %s and the bound into the second.
        ML003->SetDisplayLabel("截止批量");
        CURR = AddField<TStringField>(cdsBody1, &Dm(), "CURR", 4);
        AMOUNT = AddField<TFloatField>(cdsBody1, &Dm(), "AMOUNT");
        cdsBody1->CreateDataSet();
        // These values are the baseline for refused input: ML003 must still be 50 and AMOUNT 1.5
        // afterwards. ML002 is left unset.
        cdsBody1->Append();
        ML001->SetAsString("Y1");
        ML003->SetAsFloat(50);
        CURR->SetAsString("RMB");
        AMOUNT->SetAsFloat(1.5);
        cdsBody1->Post();
    }

    void TearDown() override
    {
        // Reverse order of creation: the module points to the brokers, and the brokers hold the
        // host object. Host and the field pointers are invalid from here on.
        m_dm.reset();
        m_brokers.reset();
        m_hostObject.Clear();
        FrameworkTest::TearDown();
    }

    // The column definitions of YRUML as NUMFD holds them.
    void AnswerPrecisions()
    {
        // Each row is a column name and two numbers, which the module keeps as text such as
        // "18.6". ML003 appears twice with different numbers, to show that its first row wins.
        Host->Validator->Records["NUMFD/01"] =
            VarArrayOf({VarArrayOf({Variant("ML002"), Variant(18), Variant(6)}),
                        VarArrayOf({Variant("ML003"), Variant(18), Variant(6)}),
                        VarArrayOf({Variant("ML003"), Variant(10), Variant(2)})});
    }

    TdmBase& Dm() { return *m_dm; }
    TBrokers& B() { return *m_brokers; }
    // Needs at least one shown message, since back() on an empty list is undefined. Tests assert
    // the count first.
    static const TShown& LastShown() { return Script().Shown().back(); }

    THostDouble* Host = nullptr;
    TClientDataSet* cdsBody1 = nullptr;
    TStringField* ML001 = nullptr;
    TFloatField* ML002 = nullptr;
    TFloatField* ML003 = nullptr;
    TStringField* CURR = nullptr;
    TFloatField* AMOUNT = nullptr;

private:
    // Declared in this order so that destruction, which runs backwards, also releases the module
    // before the brokers and the brokers before the host.
    Variant m_hostObject;
    Owned<TBrokers> m_brokers;
    Owned<TdmBase> m_dm;
};
