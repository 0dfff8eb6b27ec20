// A server library for the class-registry tests: its objects are made by its entries only, never
// registered in process, so a test that reaches them has gone through the registry file and dlopen.
// (A .cc file, so that the test folder's glob leaves it to its own library target.)
#include "platform/com/AutoObject.h"
#include "platform/com/ComServ.h"
#include "platform/rtl/Environment.h"

namespace {

class TPluginServer : public TAutoObject {
public:
    explicit TPluginServer(AnsiString progID) : m_progID(std::move(progID)) {}

    bool Twice(const Variant& value, Variant& result)
    {
        result = value * Variant(2);
        return true;
    }
    AnsiString ProgID() const { return m_progID; }
    AnsiString Library() const;

protected:
    const TDispatchTable& DispatchTable() const override
    {
        static const TDispatchTable table = TDispatchTableOf<TPluginServer>(&TAutoObject::DispatchTable())
                                                .Method("Twice", &TPluginServer::Twice)
                                                .Property("ProgID", &TPluginServer::ProgID)
                                                .Property("Library", &TPluginServer::Library);
        return table;
    }

private:
    AnsiString m_progID;
};

int Anchor = 0; // an address inside this library

AnsiString TPluginServer::Library() const { return GetModuleFileNameOf(&Anchor); }

} // namespace

extern "C" IDispatch* DllGetAutoObject(const char* progID)
{
    if (!SameText(progID, "ComTest.Plugin"))
        return nullptr;
    return AddRefForCaller(MakeAutoObject<TPluginServer>(progID));
}

// A second entry that makes an object for any class it is asked for.
extern "C" IDispatch* MakeAnyPlugin(const char* progID)
{
    return AddRefForCaller(MakeAutoObject<TPluginServer>(progID));
}
