// TPersistent and TComponent.
#include "platform/rtl/Classes.h"

#include "platform/rtl/ClassesText.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <mutex>

using namespace yr_classes;

// ---------------------------------------------------------------------------------------------------------------
// TPersistent

void TPersistent::Assign(const TPersistent* source)
{
    if (!source)
        AssignError(nullptr);
    source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* dest) const
{
    dest->AssignError(this);
}

void TPersistent::AssignError(const TPersistent* source) const
{
    const AnsiString sourceName = source ? source->ClassName() : AnsiString("nil");
    throw EConvertError(FormatText("Cannot assign a %s to a %s", {sourceName, ClassName()}));
}

AnsiString TPersistent::GetNamePath() const
{
    return ClassName();
}

void TPersistent::DefineProperties(TFiler*)
{
}

// ---------------------------------------------------------------------------------------------------------------
// TComponent

namespace {

constexpr const char* kDuplicateName = "A component named %s already exists";
constexpr const char* kInvalidName = "'%s' is not a valid component name";
constexpr const char* kListIndexError = "List index out of bounds (%d)";

bool IsValidIdent(std::string_view name)
{
    if (name.empty())
        return false;
    const auto isAlpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!isAlpha(name[0]))
        return false;
    for (char c : name)
        if (!isAlpha(c) && !(c >= '0' && c <= '9'))
            return false;
    return true;
}

template <class V, class I>
void EraseOne(std::vector<V>& items, I item)
{
    const auto it = std::find(items.begin(), items.end(), item);
    if (it != items.end())
        items.erase(it);
}

} // namespace

TComponent::TComponent(TComponent* owner)
{
    if (owner)
        owner->InsertComponent(this);
}

TComponent::~TComponent()
{
    Destroying();
    // Everyone holding a reference to this component hears of its end; each answer unlinks both sides.
    while (!m_freeNotifies.empty()) {
        TComponent* other = m_freeNotifies.back();
        other->Notification(this, opRemove);
        RemoveNotification(other);
        other->RemoveNotification(this);
    }
    DestroyComponents();
    if (m_owner)
        m_owner->RemoveComponent(this);
}

void TComponent::BeforeDestruction()
{
    if (!m_state.Contains(csDestroying))
        Destroying();
}

void TComponent::SetName(const AnsiString& name)
{
    if (m_name == name)
        return;
    if (!name.empty() && !IsValidIdent(name))
        throw EComponentError(FormatText(kInvalidName, {name}));
    if (m_owner)
        m_owner->ValidateRename(this, m_name, name);
    else
        ValidateRename(nullptr, m_name, name);
    ChangeName(name);
}

TComponent* TComponent::Components(Integer index) const
{
    if (index < 0 || index >= ComponentCount())
        throw EListError(FormatInteger(kListIndexError, index));
    return m_components[static_cast<size_t>(index)];
}

Integer TComponent::ComponentIndex() const
{
    if (!m_owner)
        return -1;
    const auto& siblings = m_owner->m_components;
    const auto it = std::find(siblings.begin(), siblings.end(), this);
    return it == siblings.end() ? -1 : static_cast<Integer>(it - siblings.begin());
}

void TComponent::SetComponentIndex(Integer index)
{
    const Integer current = ComponentIndex();
    if (current < 0)
        return;
    auto& siblings = m_owner->m_components;
    index = std::clamp(index, 0, static_cast<Integer>(siblings.size()) - 1);
    if (index == current)
        return;
    siblings.erase(siblings.begin() + current);
    siblings.insert(siblings.begin() + index, this);
}

TComponent* TComponent::FindComponent(std::string_view name) const
{
    if (name.empty())
        return nullptr;
    for (TComponent* component : m_components)
        if (SameTextIgnoringCase(component->m_name, name))
            return component;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component)
{
    if (component->m_owner == this)
        return;
    component->ValidateContainer(this);
    ValidateRename(component, {}, component->m_name);
    // A component has one owner: taking it over removes it from the previous one.
    if (component->m_owner)
        component->m_owner->RemoveComponent(component);
    Insert(component);
    if (m_state.Contains(csDesigning))
        component->SetDesigning(true);
    Notification(component, opInsert);
}

void TComponent::RemoveComponent(TComponent* component)
{
    if (component->m_owner != this)
        return;
    ValidateRename(component, component->m_name, {});
    Notification(component, opRemove);
    Remove(component);
}

void TComponent::Insert(TComponent* component)
{
    m_components.push_back(component);
    component->m_owner = this;
}

void TComponent::Remove(TComponent* component)
{
    EraseOne(m_components, component);
    component->m_owner = nullptr;
}

void TComponent::DestroyComponents()
{
    while (!m_components.empty()) {
        TComponent* component = m_components.back();
        Remove(component);
        component->Free();
    }
}

void TComponent::Destroying()
{
    if (m_state.Contains(csDestroying))
        return;
    m_state.Include(csDestroying);
    for (TComponent* component : m_components)
        component->Destroying();
}

void TComponent::FreeNotification(TComponent* component)
{
    // Unlike the class library, siblings of one owner are linked too: an owner frees its components without
    // telling their siblings, so only the link keeps a sibling's reference from dangling.
    if (!component || component == this)
        return;
    if (std::find(m_freeNotifies.begin(), m_freeNotifies.end(), component) == m_freeNotifies.end()) {
        m_freeNotifies.push_back(component);
        component->FreeNotification(this);
    }
    m_state.Include(csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* component)
{
    if (!component)
        return;
    RemoveNotification(component);
    component->RemoveNotification(this);
}

void TComponent::RemoveNotification(TComponent* component)
{
    EraseOne(m_freeNotifies, component);
    if (m_freeNotifies.empty())
        m_state.Exclude(csFreeNotification);
}

void TComponent::Notification(TComponent* component, TOperation operation)
{
    // Links are kept on both sides: with none of its own, this component is in no one's list either.
    if (operation == opRemove && component && !m_freeNotifies.empty())
        RemoveFreeNotification(component);
    // Everything this component owns hears it too; a handler may free components, so walk by index.
    Integer i = ComponentCount() - 1;
    while (i >= 0) {
        m_components[static_cast<size_t>(i)]->Notification(component, operation);
        --i;
        if (i >= ComponentCount())
            i = ComponentCount() - 1;
    }
}

void TComponent::ValidateRename(TComponent* component, const AnsiString& curName, const AnsiString& newName)
{
    if (component && !SameTextIgnoringCase(curName, newName) && component->m_owner == this &&
        FindComponent(newName))
        throw EComponentError(FormatText(kDuplicateName, {newName}));
}

void TComponent::ValidateContainer(TComponent* component)
{
    component->ValidateInsert(this);
}

void TComponent::SetDesigning(bool designing, bool setChildren)
{
    SetState(csDesigning, designing);
    if (!setChildren)
        return;
    for (TComponent* component : m_components)
        component->SetDesigning(designing);
}

void TComponent::SetState(TComponentStateItem item, bool on)
{
    if (on)
        m_state.Include(item);
    else
        m_state.Exclude(item);
}

void TComponent::Loaded()
{
    m_state.Exclude(csLoading);
}

AnsiString TComponent::GetNamePath() const
{
    return m_name;
}

void TComponent::GetChildren(const TGetChildProc&, TComponent*)
{
}

PUBLISHED(TComponent, TPersistent)
{
    property("Name", &TComponent::Name, &TComponent::SetName).Stored(false);
    property("Tag", &TComponent::Tag).Default(0);
}

// ---------------------------------------------------------------------------------------------------------------
// TDataModule

TNotifyEvent ApplicationHandleException;
TEvent<void(TDataModule*)> AddDataModule;
TEvent<void(TDataModule*)> RemoveDataModule;

TDataModule::TDataModule(TComponent* owner) : TComponent(owner)
{
}

void TDataModule::AfterConstruction()
{
    TComponent::AfterConstruction();
    DoCreate();
    AddDataModule(this);
}

void TDataModule::BeforeDestruction()
{
    Destroying();
    DoDestroy();
    RemoveDataModule(this);
    TComponent::BeforeDestruction();
}

namespace {

// A handler's exception goes to the application when there is one to show it; otherwise it propagates.
void RunHandler(const TNotifyEvent& handler, TObject* sender)
{
    if (!handler)
        return;
    try {
        handler(sender);
    } catch (...) {
        if (!ApplicationHandleException)
            throw;
        ApplicationHandleException(sender);
    }
}

} // namespace

void TDataModule::DoCreate()
{
    RunHandler(OnCreate, this);
}

void TDataModule::DoDestroy()
{
    RunHandler(OnDestroy, this);
}

void TDataModule::GetChildren(const TGetChildProc& proc, TComponent* root)
{
    TComponent::GetChildren(proc, root);
    for (Integer i = 0; i < ComponentCount(); ++i) {
        TComponent* component = Components(i);
        if (!component->HasParent())
            proc(component);
    }
}

PUBLISHED(TDataModule, TComponent)
{
    property("OnCreate", &TDataModule::OnCreate);
    property("OnDestroy", &TDataModule::OnDestroy);
}

// ---------------------------------------------------------------------------------------------------------------
// Class registry

namespace {

struct ClassRegistry {
    std::mutex Lock;
    std::vector<TClass> Classes;
};

ClassRegistry& Registry()
{
    static ClassRegistry registry;
    return registry;
}

TClass Lookup(const std::vector<TClass>& classes, std::string_view name)
{
    for (TClass cls : classes)
        if (cls->ClassNameIs(name))
            return cls;
    return nullptr;
}

} // namespace

void RegisterClass(TClass cls)
{
    auto& registry = Registry();
    std::lock_guard guard(registry.Lock);
    for (; cls; cls = cls->ClassParent()) {
        const TClass existing = Lookup(registry.Classes, cls->ClassName());
        if (existing == cls)
            return;
        if (existing)
            throw EFilerError(FormatText("A class named %s already exists", {cls->ClassName()}));
        registry.Classes.push_back(cls);
        if (cls == TPersistent::StaticClass())
            return;
    }
}

void RegisterClasses(std::initializer_list<TClass> classes)
{
    for (TClass cls : classes)
        RegisterClass(cls);
}

void UnRegisterClass(TClass cls)
{
    auto& registry = Registry();
    std::lock_guard guard(registry.Lock);
    EraseOne(registry.Classes, cls);
}

void UnRegisterClasses(std::initializer_list<TClass> classes)
{
    for (TClass cls : classes)
        UnRegisterClass(cls);
}

TClass GetClass(std::string_view name)
{
    auto& registry = Registry();
    std::lock_guard guard(registry.Lock);
    return Lookup(registry.Classes, name);
}

TClass FindClass(std::string_view name)
{
    TClass cls = GetClass(name);
    if (!cls)
        throw EClassNotFound(FormatText("Class %s not found", {name}));
    return cls;
}
