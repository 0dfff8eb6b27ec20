#include "services/appserver/AppServerClasses.h"

#include "platform/com/ComServ.h"
#include "services/appserver/ApplicationServer.h"
#include "services/appserver/LookupServer.h"

// The class ids the set-up writes into the class registry.
const char* const AppServerProgID = "WiqIS01S.Class1";
const char* const AppServerClassID = "{BB7E4B70-77C3-11D2-9FDC-0080C844E23B}";
const char* const LookupServerProgID = "TebrolS.Class1";
const char* const LookupServerClassID = "{BB19C8CE-93C6-11D2-B924-0080C8938389}";

void RegisterAppServerClasses()
{
    RegisterAutoClass(AppServerProgID, AppServerClassID, [] { return MakeAutoObject<TApplicationServer>(); });
    RegisterAutoClass(LookupServerProgID, LookupServerClassID, [] { return MakeAutoObject<TLookupServer>(); });
}

extern "C" IDispatch* DllGetAutoObject(const char* progID)
{
    const AnsiString name = progID ? progID : "";
    if (SameText(name, AppServerProgID) || SameText(name, AppServerClassID))
        return AddRefForCaller(MakeAutoObject<TApplicationServer>());
    if (SameText(name, LookupServerProgID) || SameText(name, LookupServerClassID))
        return AddRefForCaller(MakeAutoObject<TLookupServer>());
    return nullptr;
}
