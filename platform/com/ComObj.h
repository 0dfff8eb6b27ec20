// Automation: late-bound calls by name on objects held in Variants, the errors they raise, and creation by
// ProgID through the class registry (ComServ.h).
//
// Arguments travel as OleArgs; ByRef(v) hands the callee the caller's own Variant to write back into:
//     Variant rows;
//     bool found = OleCall(validator, "CheckValue", {table, code, db, values, ByRef(rows)}).AsBoolean();
//     OlePut(OleGet(sheet, "Cells", {row, col}), "NumberFormatLocal", "@");
#pragma once

#include "platform/rtl/ActiveX.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variants.h"

#include <concepts>
#include <initializer_list>
#include <span>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>

// Status codes carried by EOleSysError (the values Windows gives them, so logs read the same).
constexpr Integer E_FAIL = Integer(0x80004005u);
constexpr Integer E_UNEXPECTED = Integer(0x8000FFFFu);
constexpr Integer E_OUTOFMEMORY = Integer(0x8007000Eu);
constexpr Integer E_NOINTERFACE = Integer(0x80004002u);
constexpr Integer DISP_E_MEMBERNOTFOUND = Integer(0x80020003u);
constexpr Integer DISP_E_PARAMNOTFOUND = Integer(0x80020004u);
constexpr Integer DISP_E_UNKNOWNNAME = Integer(0x80020006u);
constexpr Integer DISP_E_EXCEPTION = Integer(0x80020009u);
constexpr Integer DISP_E_BADPARAMCOUNT = Integer(0x8002000Eu);
constexpr Integer CO_E_CLASSSTRING = Integer(0x800401F3u);
constexpr Integer CO_E_DLLNOTFOUND = Integer(0x800401F8u);
constexpr Integer CO_E_ERRORINDLL = Integer(0x800401F9u);
constexpr Integer REGDB_E_CLASSNOTREG = Integer(0x80040154u);

// An automation failure with its status code.
class EOleSysError : public EOleError {
public:
    EOleSysError(AnsiString message, Integer errorCode, Integer helpContext = 0)
        : EOleError(std::move(message)), ErrorCode(errorCode), HelpContext(helpContext) {}
    const char* ClassName() const override { return "EOleSysError"; }

    Integer ErrorCode;
    Integer HelpContext;
};

// A failure raised inside the called object; Source names the failure's class on the server side.
class EOleException : public EOleSysError {
public:
    EOleException(AnsiString message, Integer errorCode, AnsiString source, AnsiString helpFile = {},
                  Integer helpContext = 0)
        : EOleSysError(std::move(message), errorCode, helpContext), Source(std::move(source)),
          HelpFile(std::move(helpFile)) {}
    const char* ClassName() const override { return "EOleException"; }

    AnsiString Source;
    AnsiString HelpFile;
};

// How a member is reached: called, read or written. A late-bound call is METHOD | PROPERTYGET, so a
// property with arguments (Cells(r, c)) answers a call too.
constexpr Word DISPATCH_METHOD = 1;
constexpr Word DISPATCH_PROPERTYGET = 2;
constexpr Word DISPATCH_PROPERTYPUT = 4;

// Marks an argument passed by reference: the callee writes its output into the caller's Variant.
struct VarRef {
    Variant* Target;
};
inline VarRef ByRef(Variant& target) { return VarRef{&target}; }

// One argument of a late-bound call: a value, or the caller's Variant (ByRef).
class OleArg {
public:
    template <class T>
        requires(std::constructible_from<Variant, T &&> && !std::same_as<std::remove_cvref_t<T>, OleArg>)
    OleArg(T&& value) : m_value(std::forward<T>(value)) {}
    OleArg(VarRef ref) : m_target(ref.Target) {}

    bool IsByRef() const { return m_target != nullptr; }
    const Variant& Value() const { return m_target ? *m_target : m_value; }
    // Where the callee writes: the caller's Variant, or for a value the callee's own copy.
    Variant& Slot() const { return m_target ? *m_target : m_value; }

private:
    mutable Variant m_value; // a by-value argument is the callee's to change; the caller never sees it
    Variant* m_target = nullptr;
};

// The arguments as the callee sees them.
class TDispParams {
public:
    explicit TDispParams(std::span<const OleArg> args) : m_args(args) {}

    Integer Count() const { return Integer(m_args.size()); }
    // EOleSysError (DISP_E_BADPARAMCOUNT) for an index past the arguments given.
    const Variant& operator[](Integer index) const { return At(index).Value(); }
    Variant& Ref(Integer index) const { return At(index).Slot(); }
    bool IsByRef(Integer index) const { return At(index).IsByRef(); }
    // An optional argument left out: past the end, or EmptyParam.
    bool IsMissing(Integer index) const;
    // Raises DISP_E_BADPARAMCOUNT unless exactly count arguments were given; member names the call.
    void CheckCount(Integer count, std::string_view member) const;
    std::span<const OleArg> Args() const { return m_args; }

private:
    const OleArg& At(Integer index) const;
    std::span<const OleArg> m_args;
};

// The value standing for an optional argument left out.
Variant EmptyParam();

// What a member called with these arguments (texts and integers, passed by value) answers.
struct TAnswerAhead {
    AnsiString Member;
    std::vector<Variant> Args;
    Variant Value;
};

// Whether the answer is the one to this call: the member (without regard to case), and arguments of the same
// types and values. A property write never is.
bool AnswersCall(const TAnswerAhead& answer, std::string_view member, Word flags, std::span<const OleArg> args);

// An automation object that answers late-bound calls. For a property write the new value is the last
// argument. Failures are exceptions; DispatchInvoke turns them into the automation errors a caller sees.
class IAutoDispatch : public IDispatch {
public:
    virtual Variant Invoke(std::string_view name, Word flags, TDispParams& params) = 0;
    // What the object would answer to these calls until its next call: a remote client given them with an answer
    // answers those calls itself, without a round trip. None unless the object says.
    virtual std::vector<TAnswerAhead> AnswersAhead() { return {}; }
};

// The automation object a Variant holds; EOleError when it holds none.
InterfacePtr<IAutoDispatch> OleObjectOf(const Variant& object);

// Calls a member as a client does: the callee's own exceptions come out as EOleException carrying their
// message (EAbort and the database's errors included), automation errors as they are.
Variant DispatchInvoke(IAutoDispatch& object, std::string_view name, Word flags, TDispParams& params);
Variant OleInvoke(const Variant& object, std::string_view name, Word flags, std::span<const OleArg> args);

// object.Name(args): a method call, or a property read with arguments.
Variant OleCall(const Variant& object, std::string_view name, std::initializer_list<OleArg> args = {});
// object.Name[args] read.
Variant OleGet(const Variant& object, std::string_view name, std::initializer_list<OleArg> args = {});
// object.Name := value, and object.Name[args] := value.
void OlePut(const Variant& object, std::string_view name, const Variant& value);
void OlePut(const Variant& object, std::string_view name, std::initializer_list<OleArg> args, const Variant& value);

// A new object of the class named by ProgID ("WiqIS01S.Class1", matched without regard to case) or by its
// class id ("{...}"), from the class registry. An unknown class raises EOleSysError "Invalid class string".
Variant CreateOleObject(const AnsiString& className);

// How many calls this process made on application-server objects, by member: each call of a remote server (one
// round trip over its connection, its opening "(open)" and a log-in "(log-in)" counted too) and each call of a
// server object made in this process, counted from the first ResetAppServerCalls. For measurements and tests of
// what a user's action costs. Safe from any thread.
struct TAppServerCalls {
    Int64 Total = 0;
    std::map<std::string, Int64> ByMember; // member names upper-cased
};

void CountAppServerCall(std::string_view member);
TAppServerCalls AppServerCalls();
void ResetAppServerCalls();
