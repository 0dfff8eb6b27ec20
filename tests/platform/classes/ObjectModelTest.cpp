#include "platform/rtl/Classes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> g_trace;

class TBaseForm : public TComponent {
    DECLARE_CLASS(TBaseForm, TComponent)
public:
    explicit TBaseForm(TComponent* owner) : TComponent(owner)
    {
        OnCreate = Method(this, &TBaseForm::FormCreate);
    }

    void AfterConstruction() override
    {
        TComponent::AfterConstruction();
        OnCreate(this);
    }

    virtual void FormCreate(TObject*)
    {
        g_trace.push_back("base create");
        g_trace.push_back("level " + Level());
    }
    virtual std::string Level() const { return "base"; }

    TNotifyEvent OnCreate;
};

class TProgramForm : public TBaseForm {
    DECLARE_CLASS(TProgramForm, TBaseForm)
public:
    using TBaseForm::TBaseForm;

    void FormCreate(TObject* sender) override
    {
        g_trace.push_back("program create");
        TBaseForm::FormCreate(sender);
    }
    std::string Level() const override { return "program"; }
};

class TPlain : public TObject {
    DECLARE_CLASS(TPlain, TObject)
public:
    int Value = 7;
};

class TAbstractThing : public TPersistent {
    DECLARE_CLASS(TAbstractThing, TPersistent)
public:
    virtual void Run() = 0;
};

} // namespace

TEST(Metaclass, KnowsNameParentAndAncestry)
{
    TClass cls = TProgramForm::StaticClass();
    EXPECT_EQ(cls->ClassName(), "TProgramForm");
    EXPECT_EQ(cls->ClassParent(), TBaseForm::StaticClass());
    EXPECT_TRUE(cls->InheritsFrom(TComponent::StaticClass()));
    EXPECT_TRUE(cls->InheritsFrom(TObject::StaticClass()));
    EXPECT_FALSE(TBaseForm::StaticClass()->InheritsFrom(cls));
    EXPECT_TRUE(cls->ClassNameIs("tprogramform"));
    EXPECT_EQ(TObject::StaticClass()->ClassParent(), nullptr);
}

TEST(Metaclass, ClassReferenceCreatesTheDerivedClassWhoseOnCreateRunsTheOverride)
{
    g_trace.clear();
    TClassOf<TBaseForm> formClass = TProgramForm::StaticClass();
    TBaseForm* form = formClass.Create(nullptr);
    EXPECT_EQ(form->ClassType(), TProgramForm::StaticClass());
    EXPECT_EQ(g_trace, (std::vector<std::string>{"program create", "base create", "level program"}));
    form->Free();
}

TEST(Metaclass, CreateRunsAfterConstructionAndPlainObjectsNeedNoOwner)
{
    g_trace.clear();
    TBaseForm* form = TBaseForm::Create(nullptr);
    EXPECT_EQ(g_trace, (std::vector<std::string>{"base create", "level base"}));
    form->Free();

    TObject* plain = TPlain::StaticClass()->Create();
    ASSERT_TRUE(Is<TPlain>(plain));
    EXPECT_EQ(As<TPlain>(plain)->Value, 7);
    plain->Free();
}

TEST(Metaclass, RestrictedClassReferenceRefusesUnrelatedClasses)
{
    EXPECT_THROW(TClassOf<TComponent>(TPlain::StaticClass()), EInvalidCast);
    EXPECT_THROW(TAbstractThing::StaticClass()->Create(), EInvalidOperation);
}

TEST(ObjectTests, IsAsAndExactClass)
{
    TProgramForm form(nullptr);
    TObject* object = &form;
    EXPECT_TRUE(Is<TBaseForm>(object));
    EXPECT_TRUE(Is<TComponent>(object));
    EXPECT_FALSE(Is<TStringList>(object));
    EXPECT_FALSE(Is<TComponent>(nullptr));
    EXPECT_EQ(As<TBaseForm>(object), &form);
    EXPECT_EQ(As<TBaseForm>(nullptr), nullptr);
    EXPECT_THROW(As<TStringList>(object), EInvalidCast);
    EXPECT_TRUE(object->ClassType() == TProgramForm::StaticClass());
    EXPECT_FALSE(object->ClassType() == TBaseForm::StaticClass());
    EXPECT_EQ(object->ClassName(), "TProgramForm");
}

TEST(ObjectTests, FreeAndNilClearsTheReference)
{
    TPlain* plain = TPlain::Create();
    FreeAndNil(plain);
    EXPECT_EQ(plain, nullptr);
    FreeAndNil(plain);  // nothing to free
}

TEST(ClassRegistry, FindsRegisteredClassesByNameIgnoringCase)
{
    RegisterClass(TProgramForm::StaticClass());
    EXPECT_EQ(FindClass("tprogramform"), TProgramForm::StaticClass());
    EXPECT_EQ(GetClass("TBaseForm"), TBaseForm::StaticClass()) << "ancestors are registered too";
    EXPECT_EQ(GetClass("TNoSuchThing"), nullptr);
    try {
        FindClass("TNoSuchThing");
        FAIL();
    } catch (const EClassNotFound& e) {
        EXPECT_STREQ(e.what(), "Class TNoSuchThing not found");
    }
    UnRegisterClass(TProgramForm::StaticClass());
    EXPECT_EQ(GetClass("TProgramForm"), nullptr);
}

namespace other {
class TProgramForm : public TComponent {
    DECLARE_CLASS(TProgramForm, TComponent)
public:
    using TComponent::TComponent;
};
} // namespace other

TEST(ClassRegistry, RefusesASecondClassOfTheSameName)
{
    RegisterClass(::TProgramForm::StaticClass());
    EXPECT_THROW(RegisterClass(other::TProgramForm::StaticClass()), EFilerError);
    UnRegisterClass(::TProgramForm::StaticClass());
}
