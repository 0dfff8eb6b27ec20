#include "platform/rtl/Classes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_freed;

class TProbe : public TComponent {
    DECLARE_CLASS(TProbe, TComponent)
public:
    using TComponent::TComponent;
    ~TProbe() override { g_freed.push_back(Name()); }
};

// Holds a reference to a component it does not own, as a data source holds its dataset.
class TReferrer : public TComponent {
    DECLARE_CLASS(TReferrer, TComponent)
public:
    using TComponent::TComponent;

    TComponent* Target() const { return m_target; }
    void SetTarget(TComponent* target)
    {
        if (m_target == target)
            return;
        if (m_target)
            m_target->RemoveFreeNotification(this);
        m_target = target;
        if (m_target)
            m_target->FreeNotification(this);
    }

    std::vector<std::pair<TComponent*, TOperation>> Heard;

protected:
    void Notification(TComponent* component, TOperation operation) override
    {
        TComponent::Notification(component, operation);
        Heard.emplace_back(component, operation);
        if (operation == opRemove && component == m_target)
            m_target = nullptr;
    }

private:
    TComponent* m_target = nullptr;
};

TProbe* NewProbe(TComponent* owner, const char* name)
{
    auto* probe = new TProbe(owner);
    probe->SetName(name);
    return probe;
}

} // namespace

TEST(ComponentOwnership, OwnerFreesItsComponentsLastCreatedFirst)
{
    g_freed.clear();
    auto* owner = NewProbe(nullptr, "Owner");
    NewProbe(owner, "A");
    auto* b = NewProbe(owner, "B");
    NewProbe(b, "B1");
    NewProbe(owner, "C");
    EXPECT_EQ(owner->ComponentCount(), 3);
    owner->Free();
    // Each destructor body runs before the component model frees what the component owns.
    EXPECT_EQ(g_freed, (std::vector<std::string>{"Owner", "C", "B", "B1", "A"}));
}

TEST(ComponentOwnership, FreeingAComponentTakesItOutOfItsOwner)
{
    TComponent owner(nullptr);
    auto* a = NewProbe(&owner, "A");
    auto* b = NewProbe(&owner, "B");
    EXPECT_EQ(b->ComponentIndex(), 1);
    a->Free();
    EXPECT_EQ(owner.ComponentCount(), 1);
    EXPECT_EQ(owner.Components(0), b);
    EXPECT_EQ(b->ComponentIndex(), 0);
    EXPECT_THROW(owner.Components(1), EListError);
}

TEST(ComponentOwnership, InsertingIntoAnotherOwnerMovesTheComponent)
{
    TComponent first(nullptr);
    TComponent second(nullptr);
    auto* a = NewProbe(&first, "A");
    second.InsertComponent(a);
    EXPECT_EQ(a->Owner(), &second);
    EXPECT_EQ(first.ComponentCount(), 0);
    EXPECT_EQ(second.FindComponent("a"), a);
    second.RemoveComponent(a);
    EXPECT_EQ(a->Owner(), nullptr);
    a->Free();
}

TEST(ComponentNames, FindComponentIgnoresCaseAndNamesAreUniquePerOwner)
{
    TComponent owner(nullptr);
    auto* edit = NewProbe(&owner, "edMK002");
    EXPECT_EQ(owner.FindComponent("EDMK002"), edit);
    EXPECT_EQ(owner.FindComponent(""), nullptr);
    EXPECT_EQ(owner.FindComponent("missing"), nullptr);

    auto* other = new TProbe(&owner);
    try {
        other->SetName("EDmk002");
        FAIL() << "a second component of that name must be refused";
    } catch (const EComponentError& e) {
        EXPECT_STREQ(e.what(), "A component named EDmk002 already exists");
    }
    EXPECT_EQ(other->Name(), "");
    edit->SetName("EDMK002");  // the same component may change the case of its own name
    EXPECT_EQ(edit->Name(), "EDMK002");

    TComponent unowned(nullptr);
    unowned.SetName("Free1");
    EXPECT_EQ(unowned.GetNamePath(), "Free1");
}

TEST(ComponentNames, InvalidIdentifiersAreRefused)
{
    TComponent component(nullptr);
    for (const char* bad : {"1abc", "a b", "a-b", "名字"}) {
        try {
            component.SetName(bad);
            FAIL() << bad;
        } catch (const EComponentError& e) {
            EXPECT_EQ(std::string(e.what()), "'" + std::string(bad) + "' is not a valid component name");
        }
    }
    component.SetName("_ok9");
    component.SetName("");
    EXPECT_EQ(component.Name(), "");
}

TEST(FreeNotification, AReferrerWithAnotherOwnerForgetsAFreedTarget)
{
    TComponent formA(nullptr);
    TComponent formB(nullptr);
    auto* target = NewProbe(&formA, "Target");
    auto* referrer = new TReferrer(&formB);
    referrer->SetTarget(target);
    target->Free();
    EXPECT_EQ(referrer->Target(), nullptr);
    ASSERT_FALSE(referrer->Heard.empty());
    EXPECT_EQ(referrer->Heard.back(), std::make_pair(static_cast<TComponent*>(target), opRemove));
}

TEST(FreeNotification, SiblingsStaySafeWhileTheirOwnerFreesThem)
{
    // The referrer is created first, so the owner frees the target before it.
    struct TLastWords : TReferrer {
        using TReferrer::TReferrer;
        ~TLastWords() override { *targetAtEnd = Target(); }
        TComponent** targetAtEnd = nullptr;
    };
    TComponent* targetAtEnd = reinterpret_cast<TComponent*>(1);
    auto* owner = new TComponent(nullptr);
    auto* referrer = new TLastWords(owner);
    referrer->targetAtEnd = &targetAtEnd;
    referrer->SetTarget(NewProbe(owner, "Target"));
    owner->Free();
    EXPECT_EQ(targetAtEnd, nullptr);
}

TEST(FreeNotification, TheOwnerTellsItsComponentsOfInsertsAndRemovals)
{
    TComponent owner(nullptr);
    auto* listener = new TReferrer(&owner);
    auto* added = NewProbe(&owner, "Added");
    ASSERT_FALSE(listener->Heard.empty());
    EXPECT_EQ(listener->Heard.back(), std::make_pair(static_cast<TComponent*>(added), opInsert));
    added->Free();
    EXPECT_EQ(listener->Heard.back(), std::make_pair(static_cast<TComponent*>(added), opRemove));
}

TEST(FreeNotification, RemovingTheLinkStopsTheNotice)
{
    TComponent formA(nullptr);
    TComponent formB(nullptr);
    auto* target = NewProbe(&formA, "Target");
    auto* referrer = new TReferrer(&formB);
    referrer->SetTarget(target);
    EXPECT_TRUE(target->ComponentState().Contains(csFreeNotification));
    referrer->SetTarget(nullptr);
    EXPECT_FALSE(target->ComponentState().Contains(csFreeNotification));
    referrer->Heard.clear();
    target->Free();
    EXPECT_TRUE(referrer->Heard.empty());
}

TEST(ComponentState, DestroyingMarksOwnedComponentsAndLoadedEndsLoading)
{
    struct TStateProbe : TComponent {
        using TComponent::TComponent;
        ~TStateProbe() override { *seen = ComponentState(); }
        TComponentState* seen = nullptr;
    };
    TComponentState seen;
    auto* owner = new TComponent(nullptr);
    auto* child = new TStateProbe(owner);
    child->seen = &seen;
    owner->Free();
    EXPECT_TRUE(seen.Contains(csDestroying));

    TComponent component(nullptr);
    component.Loading();
    EXPECT_TRUE(component.ComponentState().Contains(csLoading));
    component.Loaded();
    EXPECT_FALSE(component.ComponentState().Contains(csLoading));
    component.SetDesigning(true);
    auto* designed = new TComponent(&component);
    EXPECT_TRUE(designed->ComponentState().Contains(csDesigning));
}

TEST(ComponentOrder, ComponentIndexMovesWithinTheOwner)
{
    TComponent owner(nullptr);
    auto* a = NewProbe(&owner, "A");
    auto* b = NewProbe(&owner, "B");
    auto* c = NewProbe(&owner, "C");
    c->SetComponentIndex(0);
    EXPECT_EQ(owner.Components(0), c);
    EXPECT_EQ(owner.Components(1), a);
    a->SetComponentIndex(99);
    EXPECT_EQ(owner.Components(2), a);
    EXPECT_EQ(b->ComponentIndex(), 1);
}

namespace {

class TdmOrders : public TDataModule {
    DECLARE_CLASS(TdmOrders, TDataModule)
public:
    explicit TdmOrders(TComponent* owner) : TDataModule(owner)
    {
        OnCreate = Method(this, &TdmOrders::DataModuleCreate);
        OnDestroy = Method(this, &TdmOrders::DataModuleDestroy);
        Table = NewProbe(this, "Table1");
    }

    void DataModuleCreate(TObject*) { Trace.push_back("create " + Kind()); }
    void DataModuleDestroy(TObject*) { Trace.push_back(std::string("destroy, table ") + (Table ? "alive" : "gone")); }
    virtual std::string Kind() const { return "orders"; }

    TComponent* Table = nullptr;
    static std::vector<std::string> Trace;
};
std::vector<std::string> TdmOrders::Trace;

class TdmSpecialOrders : public TdmOrders {
    DECLARE_CLASS(TdmSpecialOrders, TdmOrders)
public:
    using TdmOrders::TdmOrders;
    std::string Kind() const override { return "special"; }
};

} // namespace

TEST(DataModule, OnCreateAfterConstructionAndOnDestroyBeforeTheComponentsGo)
{
    TdmOrders::Trace.clear();
    TComponent form(nullptr);
    TClassOf<TDataModule> moduleClass = TdmSpecialOrders::StaticClass();
    TDataModule* module = moduleClass.Create(&form);
    EXPECT_EQ(module->Owner(), &form);
    module->Free();
    EXPECT_EQ(TdmOrders::Trace, (std::vector<std::string>{"create special", "destroy, table alive"}));
    EXPECT_EQ(form.ComponentCount(), 0);
}

TEST(DataModule, AnOnCreateExceptionGoesToTheApplicationWhenThereIsOne)
{
    struct Handler : TObject {
        void Handle(TObject*)
        {
            try {
                throw;
            } catch (const Exception& e) {
                Shown = e.Message();
            }
        }
        std::string Shown;
    } handler;
    ApplicationHandleException = Method(&handler, &Handler::Handle);
    TDataModule* module = TDataModule::Create(nullptr);
    module->OnDestroy = [](TObject*) { throw Exception("boom"); };
    module->Free();
    EXPECT_EQ(handler.Shown, "boom");
    ApplicationHandleException = nullptr;
}
