#include "platform/com/ObjBrkr.h"

AnsiString TSimpleObjectBroker::GetComputerForGUID(const AnsiString&) { return NextComputer(); }

AnsiString TSimpleObjectBroker::GetComputerForProgID(const AnsiString&) { return NextComputer(); }

Integer TSimpleObjectBroker::GetPortForComputer(const AnsiString& computerName)
{
    for (const TServerItem& server : Servers)
        if (SameText(server.ComputerName, computerName))
            return server.Port;
    return 0;
}

void TSimpleObjectBroker::SetConnectStatus(const AnsiString& computerName, bool success)
{
    for (TServerItem& server : Servers)
        if (SameText(server.ComputerName, computerName))
            server.HasFailed = !success;
}

AnsiString TSimpleObjectBroker::NextComputer()
{
    const std::size_t count = Servers.size();
    const std::size_t start = LoadBalanced ? m_turn++ : 0;
    for (std::size_t k = 0; k < count; ++k) {
        const TServerItem& server = Servers[(start + k) % count];
        if (server.Enabled && !server.HasFailed)
            return server.ComputerName;
    }
    return AnsiString();
}

PUBLISHED(TSimpleObjectBroker, TCustomObjectBroker)
{
    property("LoadBalanced", &TSimpleObjectBroker::LoadBalanced).Default(false);
}
