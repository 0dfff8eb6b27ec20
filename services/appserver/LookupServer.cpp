#include "services/appserver/LookupServer.h"

const TDispatchTable& TLookupServer::DispatchTable() const
{
    static const TDispatchTable table = TDispatchTableOf<TLookupServer>(&TAutoObject::DispatchTable());
    return table;
}
