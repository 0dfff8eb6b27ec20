#include "platform/com/ComObj.h"

#include "platform/com/ComServ.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <new>
#include <vector>

// ---- Arguments ----

const OleArg& TDispParams::At(Integer index) const
{
    if (index < 0 || index >= Count())
        throw EOleSysError(Format("Argument %d was not given", {index + 1}), DISP_E_BADPARAMCOUNT);
    return m_args[std::size_t(index)];
}

bool TDispParams::IsMissing(Integer index) const
{
    if (index < 0 || index >= Count())
        return true;
    const Variant& value = m_args[std::size_t(index)].Value();
    return value.Type() == varError && value.AsError() == DISP_E_PARAMNOTFOUND;
}

void TDispParams::CheckCount(Integer count, std::string_view member) const
{
    if (Count() == count)
        return;
    throw EOleSysError(Format("Invalid number of parameters for \"%s\": %d given, %d expected",
                              {AnsiString(member), Count(), count}),
                       DISP_E_BADPARAMCOUNT);
}

Variant EmptyParam() { return Variant::FromError(DISP_E_PARAMNOTFOUND); }

// ---- Calls ----

InterfacePtr<IAutoDispatch> OleObjectOf(const Variant& object)
{
    if (object.Type() != varDispatch)
        throw EOleError("The Variant holds no automation object");
    const DispatchPtr dispatch = object.AsDispatch();
    auto* automation = dynamic_cast<IAutoDispatch*>(dispatch.Get());
    if (!automation)
        throw EOleSysError("The object does not answer late-bound calls", E_NOINTERFACE);
    return InterfacePtr<IAutoDispatch>(automation);
}

Variant DispatchInvoke(IAutoDispatch& object, std::string_view name, Word flags, TDispParams& params)
{
    try {
        return object.Invoke(name, flags, params);
    } catch (const EOleError&) {
        throw;
    } catch (const Exception& e) {
        const AnsiString message = e.Message().empty() ? AnsiString(e.ClassName()) : e.Message();
        throw EOleException(message, DISP_E_EXCEPTION, e.ClassName());
    } catch (const std::bad_alloc&) {
        throw EOleSysError("Out of memory", E_OUTOFMEMORY);
    } catch (const std::exception& e) {
        throw EOleException(e.what(), E_UNEXPECTED, "");
    }
}

Variant OleInvoke(const Variant& object, std::string_view name, Word flags, std::span<const OleArg> args)
{
    // Holding our own reference keeps the object alive even if the call drops the caller's.
    const InterfacePtr<IAutoDispatch> target = OleObjectOf(object);
    TDispParams params(args);
    return DispatchInvoke(*target, name, flags, params);
}

Variant OleCall(const Variant& object, std::string_view name, std::initializer_list<OleArg> args)
{
    return OleInvoke(object, name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, std::span(args.begin(), args.size()));
}

Variant OleGet(const Variant& object, std::string_view name, std::initializer_list<OleArg> args)
{
    return OleInvoke(object, name, DISPATCH_PROPERTYGET, std::span(args.begin(), args.size()));
}

void OlePut(const Variant& object, std::string_view name, const Variant& value)
{
    const OleArg arg(value);
    OleInvoke(object, name, DISPATCH_PROPERTYPUT, std::span(&arg, 1));
}

void OlePut(const Variant& object, std::string_view name, std::initializer_list<OleArg> args, const Variant& value)
{
    std::vector<OleArg> all(args.begin(), args.end());
    all.emplace_back(value);
    OleInvoke(object, name, DISPATCH_PROPERTYPUT, all);
}

Variant CreateOleObject(const AnsiString& className) { return Variant(CreateAutoObject(className)); }

bool AnswersCall(const TAnswerAhead& answer, std::string_view member, Word flags, std::span<const OleArg> args)
{
    if ((flags & DISPATCH_PROPERTYPUT) || answer.Args.size() != args.size() ||
        !SameText(answer.Member, AnsiString(member)))
        return false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const Variant& given = args[i].Value();
        const Variant& known = answer.Args[i];
        if (args[i].IsByRef() || given.Type() != known.Type())
            return false;
        switch (given.Type()) {
        case varString:
        case varOleStr:
            if (given.AsString() != known.AsString())
                return false;
            break;
        case varSmallint:
        case varInteger:
            if (given.AsInteger() != known.AsInteger())
                return false;
            break;
        default:
            return false;
        }
    }
    return true;
}

// ---- Calls of application servers ----

namespace {

std::mutex g_serverCallsLock;
TAppServerCalls g_serverCalls;
std::atomic<bool> g_countingCalls{false}; // from the first reset: a server that nobody measures counts nothing

} // namespace

void CountAppServerCall(std::string_view member)
{
    if (!g_countingCalls.load(std::memory_order_relaxed))
        return;
    std::string name(member);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::toupper(c)); });
    std::lock_guard lock(g_serverCallsLock);
    ++g_serverCalls.Total;
    ++g_serverCalls.ByMember[name];
}

TAppServerCalls AppServerCalls()
{
    std::lock_guard lock(g_serverCallsLock);
    return g_serverCalls;
}

void ResetAppServerCalls()
{
    std::lock_guard lock(g_serverCallsLock);
    g_serverCalls = TAppServerCalls();
    g_countingCalls = true;
}
